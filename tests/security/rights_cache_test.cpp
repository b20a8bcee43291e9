// WD_ALLOWED's rights kept in memory, on both engines: a warm call reads nothing, a change that
// another program commits is seen by the next call (on PostgreSQL within the quiet time), a
// read that fails leaves no old right, a table set without a change count and the setting
// "RightsCache=off" read every time, the sessions' changes drop what is kept, the audit entries
// are written all the same, and while another writer commits value after value every answer is
// one that was committed during its call, and a value that another connection committed before
// a call (and said so) is the answer of that call.
#include "security/rights_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tables/faults.h"
#include "tests/security/security_fixture.h"

namespace warden::security {
namespace {

using store::SecurityTable;
using ::warden::test::Engine;

class RightsCacheTest : public test::SecurityFixture, public ::testing::WithParamInterface<Engine> {
  protected:
    explicit RightsCacheTest(std::string extraSettings = {})
        : SecurityFixture(std::move(extraSettings), GetParam()) {}

    void SetUp() override {
        SecurityFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        {
            tables::Table access = openTable(SecurityTable::Access);
            ASSERT_EQ(access.keepChangeCount(store::changeWatchedMembers()), tables::kNoError)
                << access.errorText();
        }
        app = logIntoTables("SALES");
        bob = addOperator("BOB", "Bob", "Brown");
        putAccess(app, bob, store::kLevelSlot, store::kOperator);
        logIn(bob);
        ASSERT_EQ(allowed(), 0);  // registers INVOICES and makes bob's record of it
        procedure = *core().names().procedureNumber(app, "INVOICES");
        putAccess(app, bob, procedure, 5);
    }
    void TearDown() override { tables::cancelFault(); }

    void logIn(std::int16_t number) {
        core().sessions().startLogin(app, 0);
        core().sessions().completeLogin(app, number, store::kOperator, "x");
    }

    std::int32_t allowed() { return core().access().allowed("INVOICES", app, 0); }

    // The reads the call makes.
    long readsOf(const std::function<void()>& call) {
        const long before = tables::readOperations();
        call();
        return tables::readOperations() - before;
    }

    // Another program changes bob's right on INVOICES: a connection of its own, as any writer's.
    void changeElsewhere(std::int32_t value) {
        const std::string where = " WHERE \"APPLICATION\" = " + std::to_string(app) +
                                  " AND \"OPERATOR\" = " + std::to_string(bob) +
                                  " AND \"HASHNUMBER\" = " + std::to_string(procedure);
        if (GetParam() == Engine::PostgreSQL) {
            ::warden::test::postgresQuery(
                uri(), "UPDATE \"Wrdn\".access SET \"ACCESS\" = " + std::to_string(value) + where);
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((tableDirectory() + "Wrdn").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        const std::string sql = "UPDATE access SET \"ACCESS\" = " + std::to_string(value) +
                                ", \"_revision\" = \"_revision\" + 1" + where;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    std::string uri() const {
        const std::string directory = tableDirectory();
        return directory.substr(0, directory.size() - 1);
    }

    // The right the next calls answer, once it is `value`: at once on SQLite; on PostgreSQL
    // once the notification came, within the quiet time.
    std::int32_t awaited(std::int32_t value) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::int32_t answer = allowed();
        while (GetParam() == Engine::PostgreSQL && answer != value &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            answer = allowed();
        }
        return answer;
    }

    std::int32_t app = 0;
    std::int16_t bob = 0;
    std::int32_t procedure = 0;
};

TEST_P(RightsCacheTest, AWarmCallReadsNothing) {
    EXPECT_EQ(allowed(), 5);
    EXPECT_EQ(readsOf([&] { EXPECT_EQ(allowed(), 5); }), 0);
    EXPECT_EQ(readsOf([&] { EXPECT_EQ(allowed(), 5); }), 0);
}

TEST_P(RightsCacheTest, AChangeAnotherProgramCommitsIsSeen) {
    EXPECT_EQ(allowed(), 5);
    changeElsewhere(7);
    EXPECT_EQ(awaited(7), 7);
    changeElsewhere(1);
    EXPECT_EQ(awaited(1), 1);
}

TEST_P(RightsCacheTest, AReadThatFailsLeavesNoOldRight) {
    EXPECT_EQ(allowed(), 5);
    changeElsewhere(7);
    if (GetParam() == Engine::PostgreSQL) {
        EXPECT_EQ(awaited(7), 7);
        changeElsewhere(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the notification
    }
    tables::planReadFault(tables::Fault::IoError, 1, tables::kEveryRead);
    EXPECT_EQ(allowed(), 0);
    tables::cancelFault();
    EXPECT_EQ(allowed(), GetParam() == Engine::PostgreSQL ? 3 : 7);
}

TEST_P(RightsCacheTest, WithoutAChangeCountEveryCallReads) {
    if (GetParam() == Engine::PostgreSQL) {
        ::warden::test::postgresQuery(
            uri(),
            "DROP FUNCTION \"Wrdn\".\"_changed\"() CASCADE; DROP TABLE \"Wrdn\".\"_changes\"");
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((tableDirectory() + "Wrdn").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "DROP TRIGGER \"_changes.access.UPDATE\"; DROP TRIGGER "
                               "\"_changes.access.INSERT\"; DROP TRIGGER "
                               "\"_changes.access.DELETE\"; DROP TRIGGER \"_changes.sna.UPDATE\"; "
                               "DROP TRIGGER \"_changes.sna.INSERT\"; DROP TRIGGER "
                               "\"_changes.sna.DELETE\"; DROP TABLE \"_changes\"",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    dropCore();
    app = logIntoTables("SALES");
    logIn(bob);
    EXPECT_EQ(allowed(), 5);
    // The look-up alone: the missing change count is not asked for again until a commit.
    EXPECT_EQ(readsOf([&] { EXPECT_EQ(allowed(), 5); }), 1);
    EXPECT_EQ(readsOf([&] { EXPECT_EQ(allowed(), 5); }), 1);
    changeElsewhere(7);
    EXPECT_EQ(allowed(), 7);
    EXPECT_EQ(readsOf([&] { EXPECT_EQ(allowed(), 7); }), 1);
}

class RightsCacheOffTest : public RightsCacheTest {
  protected:
    RightsCacheOffTest() : RightsCacheTest("RightsCache=off\n") {}
};

TEST_P(RightsCacheOffTest, EveryCallReads) {
    EXPECT_EQ(allowed(), 5);
    EXPECT_GT(readsOf([&] { EXPECT_EQ(allowed(), 5); }), 0);
}

TEST_P(RightsCacheTest, ASessionThatChangesDropsWhatIsKept) {
    EXPECT_EQ(allowed(), 5);
    EXPECT_EQ(readsOf([&] { allowed(); }), 0);
    logIn(bob);
    EXPECT_GT(readsOf([&] { EXPECT_EQ(allowed(), 5); }), 0);
    core().logout(app);
    EXPECT_EQ(allowed(), 0);
}

TEST_P(RightsCacheTest, TheAuditEntriesAreWrittenAllTheSame) {
    changeElsewhere(0);
    EXPECT_EQ(awaited(0), 0);
    core().audit().setOption(kSecurityEventsOn);
    const std::int32_t before = openTable(SecurityTable::Audit).records();
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(allowed(), 0);
    }
    EXPECT_EQ(openTable(SecurityTable::Audit).records(), before + 3);
}

// Another writer commits 1, 2, 3 ... while the calls go on: every answer is a value committed
// during its call (at least the last one committed before it began, at most the one after the
// last committed when it ended), and the answers never go back.
TEST_P(RightsCacheTest, EveryAnswerWasCommittedDuringItsCall) {
    if (GetParam() == Engine::PostgreSQL) {
        GTEST_SKIP() << "PostgreSQL answers within the quiet time: the test above shows it";
    }
    std::atomic<std::int32_t> committed{5};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        sqlite3* db = nullptr;
        sqlite3_open((tableDirectory() + "Wrdn").c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        for (std::int32_t value = 6; value < 206; ++value) {
            const std::string sql = "UPDATE access SET \"ACCESS\" = " + std::to_string(value) +
                                    " WHERE \"APPLICATION\" = " + std::to_string(app) +
                                    " AND \"OPERATOR\" = " + std::to_string(bob) +
                                    " AND \"HASHNUMBER\" = " + std::to_string(procedure);
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
                committed.store(value);
            }
        }
        sqlite3_close(db);
        done.store(true);
    });
    std::int32_t last = 0;
    while (!done.load()) {
        const std::int32_t before = committed.load();
        const std::int32_t answer = allowed();
        const std::int32_t after = committed.load();
        EXPECT_GE(answer, before);
        EXPECT_LE(answer, after + 1);
        EXPECT_GE(answer, last);
        last = answer;
    }
    writer.join();
    EXPECT_EQ(allowed(), committed.load());
}

// A writer on a connection of its own commits k, then says so; the next call must answer k, and
// only then does the writer commit k + 1. Between the values it also commits audit entries,
// which change the container without changing a right.
TEST_P(RightsCacheTest, AValueCommittedBeforeACallIsItsAnswer) {
    if (GetParam() == Engine::PostgreSQL) {
        GTEST_SKIP()
            << "PostgreSQL answers within the quiet time: AChangeAnotherProgramCommitsIsSeen";
    }
    std::mutex mutex;
    std::condition_variable turn;
    std::int32_t committed = 0;  // the value the reader must answer next; 0: none yet
    bool answered = true;
    bool failed = false;
    constexpr std::int32_t kLast = 60;
    std::thread writer([&] {
        sqlite3* db = nullptr;
        sqlite3_open((tableDirectory() + "Wrdn").c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        for (std::int32_t value = 6; value <= kLast; ++value) {
            const std::string sql =
                "INSERT INTO log(\"OPERATORCODE\",\"APPLICATION\",\"WINDOWNUMBER\",\"ACTION\","
                "\"DATE\",\"TIME\",\"MACHINENAME\",\"DESCRIPTION\") VALUES(x'41',1,1,1,1,1,"
                "x'41',x'41'); UPDATE access SET \"ACCESS\" = " +
                std::to_string(value) + " WHERE \"APPLICATION\" = " + std::to_string(app) +
                " AND \"OPERATOR\" = " + std::to_string(bob) +
                " AND \"HASHNUMBER\" = " + std::to_string(procedure);
            const bool done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            std::unique_lock lock(mutex);
            failed = failed || !done;
            committed = value;
            answered = false;
            turn.notify_all();
            turn.wait(lock, [&] { return answered; });
        }
        sqlite3_close(db);
    });
    EXPECT_EQ(allowed(), 5);  // warm: the right is kept in memory from here on
    for (std::int32_t expected = 6; expected <= kLast; ++expected) {
        std::unique_lock lock(mutex);
        turn.wait(lock, [&] { return !answered; });
        EXPECT_FALSE(failed);
        EXPECT_EQ(committed, expected);
        EXPECT_EQ(allowed(), expected);
        EXPECT_EQ(allowed(), expected);  // and from memory again
        answered = true;
        turn.notify_all();
    }
    writer.join();
}

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(RightsCacheTest);
WARDEN_INSTANTIATE_ON_BOTH_ENGINES(RightsCacheOffTest);

}  // namespace
}  // namespace warden::security
