// Automatic-login tickets on both engines: what the table set holds of them (no digits), whom
// and where they are bound to, how long they live, that they log in once, that a ticket that
// cannot be recorded or removed is never good, the user's key file, and the refusals after too
// many failed redemptions, also from several processes at once.
#include "security/tickets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/windows/ui_script.h"
#include "tables/faults.h"
#include "tests/security/security_fixture.h"
#include "tests/support/children.h"

namespace warden::security {
namespace {

using store::SecurityTable;
using ::warden::test::Engine;

// Drives the ticket book of a security core, once per database engine. The core's run makes a
// ticket for the operator of the application's session, and redeem turns its digits back into that
// operator's number, or into nothing. Time and user identity come from the fixture's `now` and
// `owner`, so tests move the clock by changing a number and pose as other users by setting another
// owner. Both are set on the core itself and must be set again whenever it is rebuilt. The results
// are then checked in the ticket, failure and audit tables.
constexpr std::int64_t kStart = 1800000000;  // some second of 2027, UTC

class TicketTest : public test::SecurityFixture, public ::testing::WithParamInterface<Engine> {
  protected:
    // The engine must be known this early because the base constructor already creates the tables.
    explicit TicketTest(std::string extraSettings = {})
        : SecurityFixture(std::move(extraSettings), GetParam()) {}

    void SetUp() override {
        SecurityFixture::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the
        // PostgreSQL variant would go on with the directory set that the fixture falls back to.
        if (IsSkipped()) {
            return;
        }
        app = logIntoTables("SALES");
        anna = addOperator("ANNA", "Anna", "Smith");
        useClockAndOwner();
    }
    // A test that stops halfway could leave a fault planned, which would then hit the next test.
    void TearDown() override { tables::cancelFault(); }

    // The seams of the ticket book: the test's clock and owner (made again with the core).
    void useClockAndOwner() {
        // The clock reads `now` at each call, so changing the member is enough to move time.
        core().tickets().setClockForTests([this] { return now; });
        core().tickets().setOwnerForTests(owner);
    }

    // A ticket of WD_RUN for `number`: its 8 digits.
    std::string ticketOf(std::int16_t number) {
        // A ticket needs a session, so one is completed for the wanted operator, replacing the
        // application's earlier one.
        core().sessions().completeLogin(app, number, store::kOperator, "x");
        const std::string token = core().run(app);
        EXPECT_EQ(token.size(), 12U);
        EXPECT_EQ(token.substr(0, 4), " AL=");
        EXPECT_EQ(token.find_first_not_of("0123456789", 4), std::string::npos) << token;
        // The checks above do not stop the test, and substr(4) throws on an empty token. Eight
        // dashes are returned instead, which can never be redeemed.
        return token.size() == 12 ? token.substr(4) : std::string("--------");
    }

    std::optional<std::int16_t> redeem(const std::string& digits) {
        return core().tickets().redeem(digits, app);
    }

    // `redeem` of a ticket nobody made, `count` times.
    void fail(int count) {
        for (int attempt = 0; attempt < count; ++attempt) {
            // Eight zeros are well formed, so each try counts as a failure; a malformed text would
            // not.
            EXPECT_EQ(redeem("00000000"), std::nullopt);
        }
    }

    std::int32_t app = 0;
    std::int16_t anna = 0;
    std::int64_t now = kStart;
    const ::warden::test::TempDir keys;
    // Declared after `keys` because members are initialised in order and this one uses its path.
    // The directory named here does not exist until a ticket is made.
    TicketOwner owner{1000, "machine-a", keys.path().string() + "/warden"};
};

TEST_P(TicketTest, ATicketLogsItsOperatorInOnceAndTheTableHoldsNoDigits) {
    const std::string digits = ticketOf(anna);
    const std::vector<tables::Record> stored = storedRecords(SecurityTable::Tickets);
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0].text("HASH").find(digits), std::string::npos);
    EXPECT_NE(stored[0].text("HASH"), runtime::padRight(digits, store::kTicketHashWidth));
    EXPECT_EQ(redeem(digits), anna);
    EXPECT_EQ(redeem(digits), std::nullopt);
    EXPECT_TRUE(storedRecords(SecurityTable::Tickets).empty());
}

TEST_P(TicketTest, WithoutASessionNothingIsWrittenAndTheTokenIsBlank) {
    // SetUp registers the application but completes no login, so there is no session for run to
    // use.
    core().logout(app);
    EXPECT_EQ(core().run(app), "");
    EXPECT_TRUE(storedRecords(SecurityTable::Tickets).empty());
    EXPECT_FALSE(std::filesystem::exists(owner.keyDirectory));
}

TEST_P(TicketTest, ATicketOfAnotherUserOrMachineOrKeyFindsNothing) {
    const std::string digits = ticketOf(anna);
    const TicketOwner mine = owner;
    // Each of these owners differs from the ticket's in exactly one part: user, machine or key.
    // Their failed tries must not use the ticket up, as the last check shows.
    for (const TicketOwner& other :
         {TicketOwner{1001, "machine-a", mine.keyDirectory},
          TicketOwner{1000, "machine-b", mine.keyDirectory},
          TicketOwner{1000, "machine-a", keys.path().string() + "/copy"}}) {
        core().tickets().setOwnerForTests(other);
        EXPECT_EQ(redeem(digits), std::nullopt) << other.user << " " << other.machine;
    }
    core().tickets().setOwnerForTests(mine);
    EXPECT_EQ(redeem(digits), anna);
}

TEST_P(TicketTest, ATicketLivesItsMinutesByTheTableSetsClock) {
    const std::string early = ticketOf(anna);
    // The default life is two minutes and its end is exclusive: a ticket is good after 119 seconds
    // and dead at 120.
    now += 2 * 60 - 1;
    EXPECT_EQ(redeem(early), anna);
    const std::string late = ticketOf(anna);
    now += 2 * 60;
    EXPECT_EQ(redeem(late), std::nullopt);
    EXPECT_TRUE(storedRecords(SecurityTable::Tickets).empty());  // expired ones are removed
}

class TicketMinutesTest : public TicketTest {
  protected:
    TicketMinutesTest() : TicketTest("TicketMinutes=5\n") {}
};

TEST_P(TicketMinutesTest, TheSettingGivesTheLife) {
    const std::string first = ticketOf(anna);
    // Both tickets are made in the same second and stand side by side; the second does not replace
    // the first. With five minutes to live, one is redeemed at 299 seconds and the other refused
    // at 300.
    const std::string second = ticketOf(anna);
    now += 5 * 60 - 1;
    EXPECT_EQ(redeem(first), anna);
    now += 1;
    EXPECT_EQ(redeem(second), std::nullopt);
}

// Without the seam the table set's own clock decides: the database server's on PostgreSQL.
TEST_P(TicketTest, TheKeepersClockDatesTheTicket) {
    // An empty function takes the test clock away again.
    core().tickets().setClockForTests({});
    const std::string digits = ticketOf(anna);
    tables::Table tickets = openTable(SecurityTable::Tickets);
    // Read after the ticket was made, so the keeper's time is no earlier than the ticket's and the
    // expiry can lie at most 120 seconds ahead.
    const std::int64_t keeper = tickets.keeperTime();
    ASSERT_GT(keeper, 0) << tickets.errorText();
    ASSERT_EQ(tickets.setPhysical(), tables::kNoError);
    ASSERT_EQ(tickets.next(), tables::kNoError);
    // DATE is a day number and TIME counts hundredths of a second, so both are turned into seconds
    // since 1970. Two days after 1970-01-01 with TIME 360000 gives 2 * 86400 + 3600 = 176400.
    const std::int64_t expires = (static_cast<std::int64_t>(tickets.record().int32("DATE")) -
                                  runtime::dateNumber(1970, 1, 1)) *
                                     86400 +
                                 tickets.record().int32("TIME") / 100;
    EXPECT_LE(expires, keeper + 2 * 60);
    EXPECT_GT(expires, keeper);
    EXPECT_EQ(redeem(digits), anna);
}

TEST_P(TicketTest, TheKeyFileIsMadeOnceForTheUserAlone) {
    ticketOf(anna);
    const std::string file = owner.keyDirectory + "/ticket.key";
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type bits that stat puts into the same field.
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    ASSERT_EQ(::stat(owner.keyDirectory.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700U);
    const std::string key = ::warden::test::TempDir::read(file);
    EXPECT_EQ(key.size(), 32U);
    const std::string digits = ticketOf(anna);
    EXPECT_EQ(::warden::test::TempDir::read(file), key);
    // A key file others may read is no secret any more: it is neither used nor replaced.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Refusing the key file does not harm the ticket: the same digits work again below, once the
    // mode is back to 0600.
    EXPECT_EQ(redeem(digits), std::nullopt);
    EXPECT_EQ(core().run(app), "");
    EXPECT_EQ(::warden::test::TempDir::read(file), key);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(redeem(digits), anna);
}

TEST_P(TicketTest, ATicketThatCannotBeRecordedIsNotHandedOutNorOneWhoseRemovalFails) {
    {
        tables::Table holder(store::definitionOf(SecurityTable::Tickets),
                             tableName(SecurityTable::Tickets));
        ASSERT_EQ(holder.open(tables::OpenMode::DenyWrite), tables::kNoError);
        core().library().tables()[SecurityTable::Tickets].table().send("Recover=0");
        EXPECT_EQ(core().run(app), "");
    }
    const std::string digits = ticketOf(anna);
    for (const tables::Fault fault : {tables::Fault::IoError, tables::Fault::Busy}) {
        // A redemption that meets a fault must give no operator and leave the ticket in place. The
        // fault is cancelled before the next round, and the ticket is finally redeemed without
        // one.
        tables::planFault(fault, 1);
        EXPECT_EQ(redeem(digits), std::nullopt);
        tables::cancelFault();
    }
    EXPECT_EQ(redeem(digits), anna);
}

TEST_P(TicketTest, MalformedTicketsAreRefusedUncounted) {
    // The last two have the right length, so counting characters is not enough; "-1234567" would
    // even pass as a number.
    for (const char* digits : {"", "1234567", "123456789", "12a45678", "-1234567"}) {
        EXPECT_EQ(redeem(digits), std::nullopt) << digits;
    }
    EXPECT_TRUE(storedRecords(SecurityTable::TicketFailures).empty());
}

TEST_P(TicketTest, TenFailuresInAMinuteRefuseTheUserForTheNextMinuteAuditedOnce) {
    core().audit().setOption(kSecurityEventsOn);
    const std::string digits = ticketOf(anna);
    // Nine failures now and one 59 seconds later fall within one minute. The block runs 60 seconds
    // from the tenth, so the good ticket is redeemed at 59 + 60 = 119 seconds, just inside its
    // life of 120.
    fail(kFailuresPerUser - 1);
    now += 59;
    fail(1);  // the tenth within the minute
    EXPECT_EQ(redeem(digits), std::nullopt);
    fail(5);
    core().tickets().setOwnerForTests(TicketOwner{1001, owner.machine, owner.keyDirectory});
    // Tickets are bound to their user, so the other user needs one of his own.
    const std::string others = ticketOf(anna);
    EXPECT_EQ(redeem(others), anna);  // another user is not refused
    core().tickets().setOwnerForTests(owner);
    now += 60;
    EXPECT_EQ(redeem(digits), anna);
    std::vector<tables::Record> blocks;
    for (const tables::Record& entry : storedRecords(SecurityTable::Audit)) {
        if (entry.int16("ACTION") == store::kTicketsBlocked) {
            blocks.push_back(entry);
        }
    }
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_EQ(runtime::trimRight(blocks[0].text("DESCRIPTION")),
              "AL= refused for a minute: user 1000");
}

TEST_P(TicketTest, FailuresSpreadOverMinutesAreNotRefused) {
    for (int attempt = 0; attempt < 3 * kFailuresPerUser; ++attempt) {
        fail(1);
        // Failures at 0, 7, ... 56 seconds are nine; the tenth comes at 63, outside the minute.
        now += 7;  // fewer than ten a minute
    }
    // This ticket is made only now, because one from the start would have expired during the 210
    // seconds of failures.
    EXPECT_EQ(redeem(ticketOf(anna)), anna);
}

TEST_P(TicketTest, AHundredFailuresInAMinuteRefuseEveryone) {
    core().audit().setOption(kSecurityEventsOn);
    // Five failures each keep these users under their own limit, so only the count for the whole
    // set can refuse; a limit of 100 takes 20 users. User 1000 has no failure of his own.
    for (std::uint32_t user = 2000; user < 2000 + kFailuresPerSet / 5; ++user) {
        core().tickets().setOwnerForTests(TicketOwner{user, owner.machine, owner.keyDirectory});
        fail(5);
    }
    core().tickets().setOwnerForTests(owner);
    // Making a ticket still works during the block; only redeeming is refused.
    const std::string digits = ticketOf(anna);
    EXPECT_EQ(redeem(digits), std::nullopt);
    now += 61;
    EXPECT_EQ(redeem(digits), anna);
    int blocks = 0;
    for (const tables::Record& entry : storedRecords(SecurityTable::Audit)) {
        blocks +=
            entry.int16("ACTION") == store::kTicketsBlocked &&
            runtime::trimRight(entry.text("DESCRIPTION")) == "AL= refused for a minute: every user";
    }
    EXPECT_EQ(blocks, 1);
}

// Guesses from several programs at once share one count: none is lost.
TEST_P(TicketTest, GuessesFromSeveralProcessesShareOneCount) {
    const std::string digits = ticketOf(anna);
    // The core holds open tables, and a database connection must not be shared across a fork. Each
    // child builds its own core, and the parent builds a new one afterwards.
    dropCore();
    ::warden::test::Children guessers;
    for (int child = 0; child < 4; ++child) {
        guessers.fork([&] {
            useClockAndOwner();
            app = logIntoTables("SALES");
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (redeem("00000000")) {
                    return 1;
                }
            }
            return 0;
        });
    }
    guessers.start();
    EXPECT_EQ(guessers.wait(), (std::vector<int>{0, 0, 0, 0}));
    app = logIntoTables("SALES");
    useClockAndOwner();
    // Four children with three guesses each make 12, but no child alone reaches ten, so a refusal
    // here proves that the counts were added up.
    EXPECT_EQ(redeem(digits), std::nullopt);  // 12 failures: refused for the minute
    now += 60;
    EXPECT_EQ(redeem(digits), anna);
}

// A parameterised suite runs only if it is instantiated, and the derived fixture is a suite of its
// own, so it needs its own line.
WARDEN_INSTANTIATE_ON_BOTH_ENGINES(TicketTest);
WARDEN_INSTANTIATE_ON_BOTH_ENGINES(TicketMinutesTest);

}  // namespace
}  // namespace warden::security
