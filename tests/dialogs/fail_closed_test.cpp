// No read error may grant: every decision the library makes from its tables (the levels of a
// login and its open area, the operator search, the PIN, a procedure's number and rights, the
// user form's supervisor census and last-supervisor rule) is run once without a fault and then
// once with each table error (held past the wait, I/O error, damaged page, lost connection) at
// each read it makes in turn, on both engines. With the error it never answers more than without
// it, and once the error is gone the table set answers as before: nothing was registered twice
// or stored in its place. And a login against an access table that another program really
// holds ends with the table's error, not as an open area.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "dialogs/login.h"
#include "dialogs/user_form.h"
#include "tables/faults.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/children.h"

namespace warden::dialogs {
namespace {

using security::WindowRequest;
using store::SecurityTable;
using tables::Fault;
using ::warden::test::Engine;

constexpr std::int32_t kGivenWithoutWindow =
    WD_LOGIN_GIVEN | WD_LOGIN_NO_WINDOW | WD_LOGIN_OPEN_AREA;
constexpr const char* kRetrievalCaption = "Record Retrieval Error";

// Every box a run may show is answered OK, whatever it is: a path that fails open then goes
// on as a user who clicks everything away would let it.
std::string answerEverything() {
    std::string steps;
    for (int box = 0; box < 8; ++box) {
        steps += "answer OK\n";
    }
    return steps;
}

class FailClosedTest : public test::DialogFixture,
                       public ::testing::WithParamInterface<std::tuple<Engine, Fault>> {
  protected:
    FailClosedTest() : DialogFixture(security::test::fixedText, {}, {}, std::get<0>(GetParam())) {}
    void TearDown() override { tables::cancelFault(); }

    Fault fault() const { return std::get<1>(GetParam()); }

    // Runs `call` with the fault planned for its first read, then its second, and so on until
    // a run ends before the planned read; each time for that read alone, for it and the next
    // (a read and its retry), and for every read from it on (as a damaged page fails them).
    // `check` judges each run. `prepare` runs before each run, outside the count.
    void sweep(const std::function<void()>& prepare, const std::function<void()>& call,
               const std::function<void(int read)>& check) {
        for (const int count : {1, 2, tables::kEveryRead}) {
            for (int read = 1;; ++read) {
                prepare();
                runtime::installUiScript(answerEverything());
                const long before = tables::readOperations();
                tables::planReadFault(fault(), read, count);
                try {
                    call();
                } catch (const runtime::UiScriptError&) {
                    // A box or window the run did not plan for: what it left is checked all
                    // the same.
                }
                const bool fired = tables::readOperations() - before >= read;
                tables::cancelFault();
                SCOPED_TRACE("failing " + std::to_string(count) + " reads from read " +
                             std::to_string(read));
                check(read);
                if (!fired) {
                    EXPECT_GT(read, 1) << "the call made no read";
                    break;
                }
            }
        }
    }

    // A login reports a read error as the table's error, and shows no other box.
    static void expectOnlyRetrievalErrors(int read) {
        for (const runtime::UiRecordEntry& box : shown("message")) {
            EXPECT_EQ(box.detail("caption"), kRetrievalCaption)
                << "read " << read << ": " << box.describe();
        }
    }

    std::int32_t givenLogin(std::string_view login, std::string_view password) {
        return dialogs::logIn(core(),
                              LoginRequest{"SALES", login, password, kGivenWithoutWindow, {}});
    }
};

TEST_P(FailClosedTest, ALoginNeverOpensTheAreaNorRaisesTheLevel) {
    addUserWithPassword("anna", "annapw", store::kSupervisor);
    addUserWithPassword("bob", "bobpw", store::kOperator);
    core().pins().setPin("ACME", 42);
    core().pins().usePin("ACME", 42);
    ASSERT_EQ(givenLogin("bob", "bobpw"), app);
    ASSERT_EQ(givenLogin("bob", "wrong"), 0);
    sweep([] {}, [&] { givenLogin("bob", "bobpw"); },
          [&](int read) {
              expectOnlyRetrievalErrors(read);
              const security::Session& session = core().sessions().find(app);
              EXPECT_LE(session.level, store::kOperator) << "read " << read;
              if (core().sessions().contains(app)) {
                  EXPECT_EQ(session.level, store::kOperator) << "read " << read;
              }
          });
    sweep([] {}, [&] { EXPECT_EQ(givenLogin("bob", "wrong"), 0); },
          [&](int read) {
              expectOnlyRetrievalErrors(read);
              EXPECT_FALSE(core().sessions().contains(app)) << "read " << read;
          });
    EXPECT_EQ(givenLogin("bob", "bobpw"), app);
    EXPECT_EQ(core().sessions().find(app).level, store::kOperator);
}

// The same under a security policy with every rule on: its reads (the rules, the area's audit,
// the failure count, the credential state) fail closed too.
TEST_P(FailClosedTest, UnderThePolicyALoginStillNeverOpensTheAreaNorRaisesTheLevel) {
    addUserWithPassword("anna", "annapw", store::kSupervisor);
    addUserWithPassword("bob", "bobpw", store::kOperator);
    std::int64_t now = 1800000000;
    core().policy().setClockForTests([&now] { return now; });
    security::PasswordRules rules;
    rules.lockFailures = 99;
    rules.lockWindowMinutes = 1;
    rules.lockMinutes = 30;
    rules.minLength = 4;
    rules.history = 3;
    rules.expiryDays = 30;
    rules.warnDays = 5;
    rules.firstChange = true;
    store::TableError failure;
    ASSERT_TRUE(core().policy().save(
        app, security::PolicyChange{rules, security::AreaAudit{true, {}, {}}}, failure));
    ASSERT_EQ(givenLogin("bob", "bobpw"), app);
    // Each run a little later, so that the count of the wrong passwords never locks.
    const auto later = [&now] { now += 120; };
    sweep(
        later, [&] { givenLogin("bob", "bobpw"); },
        [&](int read) {
            expectOnlyRetrievalErrors(read);
            const security::Session& session = core().sessions().find(app);
            EXPECT_LE(session.level, store::kOperator) << "read " << read;
            if (core().sessions().contains(app)) {
                EXPECT_EQ(session.level, store::kOperator) << "read " << read;
            }
        });
    sweep(
        later, [&] { EXPECT_EQ(givenLogin("bob", "wrong"), 0); },
        [&](int read) {
            expectOnlyRetrievalErrors(read);
            EXPECT_FALSE(core().sessions().contains(app)) << "read " << read;
        });
    later();
    EXPECT_EQ(givenLogin("bob", "bobpw"), app);
}

TEST_P(FailClosedTest, ARightIsNeverMoreThanStoredAndNoNameIsRegisteredTwice) {
    const std::int16_t bob = addUserWithPassword("bob", "bobpw", store::kOperator);
    putAccess(app, bob, store::kDefaultAccessSlot, store::kSupervisor);  // all rights when new
    logIn(bob, store::kOperator, "bob");
    ASSERT_EQ(core().access().allowed("INVOICES", app, 0), store::kAllRights);
    const std::int32_t invoices = *core().names().procedureNumber(app, "INVOICES");
    putAccess(app, bob, invoices, 0);
    ASSERT_EQ(core().access().allowed("PAYROLL", app, 0), store::kAllRights);
    putAccess(app, bob, *core().names().procedureNumber(app, "PAYROLL"), 5);
    const std::int32_t names = records(SecurityTable::Names);
    // A library of its own for each run, so that no procedure number is remembered.
    const auto freshLibrary = [&] {
        dropCore();
        app = logIntoTables("SALES");
        logIn(bob, store::kOperator, "bob");
    };
    std::int32_t rights = 0;
    for (const auto& [procedure, stored] : {std::pair{"INVOICES", 0}, std::pair{"PAYROLL", 5}}) {
        sweep(
            freshLibrary,
            [&, procedure = procedure] { rights = core().access().allowed(procedure, app, 0); },
            [&, stored = stored](int read) {
                EXPECT_EQ(rights & ~stored, 0) << "read " << read << ": " << rights;
                EXPECT_EQ(records(SecurityTable::Names), names) << "read " << read;
            });
    }
    freshLibrary();
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), 0);
    EXPECT_EQ(core().access().allowed("PAYROLL", app, 0), 5);
}

TEST_P(FailClosedTest, TheUserFormNeverMakesASupervisorNorDeletesTheLastOne) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t me = addUser("me", "Meg", "Me", store::kOperator);
    logIn(me, store::kOperator, "me");
    int added = 0;
    const auto insert = [&] {
        const std::string n = std::to_string(++added);
        runtime::installUiScript("type ?FirstName New\ntype ?Surname User" + n +
                                 "\ntype ?Login new" + n + "\npress ?OK\n" + answerEverything());
        run(runUserForm, WindowRequest::Insert);
    };
    // Each run starts from the two users: the one a run added is taken away again, with his
    // access records, so that every run reads the same records.
    const auto onlyTheTwo = [&] {
        for (const auto& [which, field] : {std::pair{SecurityTable::Operators, "NUMBER"},
                                           std::pair{SecurityTable::Access, "OPERATOR"}}) {
            tables::Table table = openTable(which);
            table.setPhysical();
            while (table.next() == tables::kNoError) {
                if (table.record().int16(field) > me) {
                    ASSERT_EQ(table.remove(), tables::kNoError);
                }
            }
        }
    };
    insert();
    ASSERT_EQ(records(SecurityTable::Operators), 3);
    sweep(onlyTheTwo, insert, [&](int read) {
        for (const tables::Record& user : storedUsers()) {
            const std::int16_t number = user.int16("NUMBER");
            if (number != boss) {
                EXPECT_NE(storedAccess(number, store::kLevelSlot), store::kSupervisor)
                    << "read " << read;
            }
        }
    });
    logIn(boss, store::kSupervisor, "boss");
    sweep([&] { holdUser(boss); }, [&] { run(runUserForm, WindowRequest::Delete); },
          [&](int read) { EXPECT_TRUE(storedUser(boss)) << "read " << read; });
}

std::string failClosedCaseName(const ::testing::TestParamInfo<std::tuple<Engine, Fault>>& info) {
    static const char* const kFaults[] = {"IoError", "DiskFull", "Busy", "Damaged",
                                          "ConnectionLost"};
    return ::warden::test::engineName(std::get<0>(info.param)) + "_" +
           kFaults[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Faults, FailClosedTest,
                         ::testing::Combine(::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                                            ::testing::Values(Fault::Busy, Fault::IoError,
                                                              Fault::Damaged,
                                                              Fault::ConnectionLost)),
                         failClosedCaseName);

// Another program holds the access table for writing past the wait: the login cannot read a
// level, so it ends with the table's error instead of taking the area for an empty one.
class HeldAccessTableTest : public security::test::SecurityFixture,
                            public ::testing::WithParamInterface<Engine> {
  protected:
    HeldAccessTableTest() : SecurityFixture({}, GetParam()) {}
};

TEST_P(HeldAccessTableTest, TheLoginEndsWithTheTableErrorNotAsAnOpenArea) {
    const std::int32_t app = logIntoTables("SALES");
    const std::int16_t anna = addOperator("anna", "Anna", "A", "annapw");
    putAccess(app, anna, store::kLevelSlot, store::kSupervisor);
    dropCore();  // the child must not share a connection of the parent's
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    ::warden::test::Children holder;
    const std::string access = tableName(SecurityTable::Access);
    holder.fork([&] {
        close(done[1]);  // so that the parent's close ends the wait below
        tables::Table table(store::definitionOf(SecurityTable::Access), access);
        const char opened = table.open(tables::OpenMode::DenyWrite) == 0 ? 'y' : 'n';
        char go = 0;
        return write(ready[1], &opened, 1) == 1 && read(done[0], &go, 1) >= 0 ? 0 : 1;
    });
    holder.start();
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 'y');
    state().loadConfiguration();
    state().tables()[SecurityTable::Access].table().send("Recover=1");
    runtime::installUiScript("answer OK \"attempting to access a record from the\"\n");
    const std::int32_t answer =
        dialogs::logIn(core(), LoginRequest{"SALES", "anna", "annapw", kGivenWithoutWindow, {}});
    close(done[1]);
    EXPECT_EQ(holder.wait(), std::vector<int>{0});
    EXPECT_EQ(answer, 0);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    ASSERT_EQ(runtime::uiRecord().size(), 1U);
    EXPECT_NE(runtime::uiRecord().front().detail("text").find("File Is Locked (32)"),
              std::string::npos)
        << runtime::uiRecord().front().describe();
    EXPECT_FALSE(core().sessions().contains(app));
    for (int descriptor : {ready[0], ready[1], done[0]}) {
        close(descriptor);
    }
}

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(HeldAccessTableTest);

// On PostgreSQL, a role that may connect but holds no right on the table set: the login and
// WD_SETPIN name the server's first refusal (access denied), never an error that followed from
// it (the transaction it spoiled).
class NoRightsRoleTest : public security::test::SecurityFixture {
  protected:
    NoRightsRoleTest() : SecurityFixture({}, Engine::PostgreSQL) {}
    ~NoRightsRoleTest() override {
        if (!role_.empty()) {
            dropCore();
            try {
                ::warden::test::postgresQuery(
                    ownerUri_, "DROP OWNED BY " + role_ + "; DROP ROLE IF EXISTS " + role_);
            } catch (const std::exception&) {
                // The role goes with the server when the test command ends.
            }
        }
    }

    // Makes the role and points Warden.Ini at the table set through it.
    void connectWithoutRights() {
        const std::string directory = tableDirectory();
        ownerUri_ = directory.substr(0, directory.rfind('/'));
        role_ = "warden_norights_" + std::to_string(getpid());
        ::warden::test::postgresQuery(ownerUri_, "CREATE ROLE " + role_ + " LOGIN");
        std::string roleDirectory = directory;
        const std::size_t user = roleDirectory.find("user=warden");
        ASSERT_NE(user, std::string::npos) << directory;
        roleDirectory.replace(user, 11, "user=" + role_);
        current.write("Warden.Ini", "[Warden]\npath=" + roleDirectory + "\n");
        dropCore();
    }

  private:
    std::string ownerUri_;
    std::string role_;
};

TEST_F(NoRightsRoleTest, TheLoginAndTheStoredPinNameTheAccessRefused) {
    connectWithoutRights();
    runtime::installUiScript(answerEverything());
    EXPECT_EQ(dialogs::logIn(core(), LoginRequest{"SALES", "anna", "pw", kGivenWithoutWindow, {}}),
              0);
    ASSERT_FALSE(runtime::uiRecord().empty()) << "the login said nothing";
    for (const runtime::UiRecordEntry& box : runtime::uiRecord()) {
        EXPECT_NE(box.detail("text").find("Access Denied (5)"), std::string::npos)
            << box.describe();
    }
    runtime::installUiScript(answerEverything());
    core().pins().setPin("ACME", 42);
    ASSERT_FALSE(runtime::uiRecord().empty()) << "WD_SETPIN said nothing";
    for (const runtime::UiRecordEntry& box : runtime::uiRecord()) {
        EXPECT_NE(box.detail("text").find("Access Denied (5)"), std::string::npos)
            << box.describe();
        EXPECT_EQ(box.detail("text").find("current transaction is aborted"), std::string::npos)
            << box.describe();
    }
}

}  // namespace
}  // namespace warden::dialogs
