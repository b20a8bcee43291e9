// Access decisions, the audit trail, name registration and the PIN, on a table set of the
// test's own.
#include "security/access.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "runtime/program/program_end.h"
#include "runtime/text/calendar.h"
#include "runtime/windows/ui_script.h"
#include "security/scrambler.h"
#include "tables/faults.h"
#include "tests/security/security_fixture.h"

namespace warden::security {
namespace {

using store::SecurityTable;

// Each test starts with SALES as the one registered name, which therefore holds number 1, and with
// ANNA as a stored operator. The constructor logs into the tables but sets no level, so a test
// that depends on rights has to call logIn first.
class AccessTest : public test::SecurityFixture {
  protected:
    AccessTest() {
        app = logIntoTables("SALES");
        anna = addOperator("ANNA", "Anna", "Smith");
    }

    // Hands the level straight to the session for ANNA, so a test picks its level as an argument
    // instead of storing one in the access table.
    void logIn(std::int32_t level) { core().sessions().completeLogin(app, anna, level, "ANNA"); }

    std::int32_t app = 0;
    std::int16_t anna = 0;
};

// A supervisor's rights come from the level alone. The question must neither register INVOICES nor
// create an access row for it, and the kSupervisorOnly flag makes no difference to the answer.
TEST_F(AccessTest, ASupervisorGetsEveryRightWithoutTouchingTheTables) {
    logIn(store::kSupervisor);
    // Counted after the login, so that the comparison below covers just the two questions and not
    // what the login itself may have stored.
    const std::size_t names = storedRecords(SecurityTable::Names).size();
    const std::size_t access = storedRecords(SecurityTable::Access).size();
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), store::kAllRights);
    EXPECT_EQ(core().access().allowed("INVOICES", app, kSupervisorOnly), store::kAllRights);
    EXPECT_EQ(storedRecords(SecurityTable::Names).size(), names);
    EXPECT_EQ(storedRecords(SecurityTable::Access).size(), access);
}

TEST_F(AccessTest, SupervisorOnlyProceduresAreRefusedToOthersAndAudited) {
    logIn(store::kOperator);
    // With the security events on and the activity switch left off, a refusal writes exactly one
    // entry, which makes log[0] the denial.
    core().audit().setOption(kSecurityEventsOn);
    EXPECT_EQ(core().access().allowed("PAYROLL", app, kSupervisorOnly), 0);
    const auto log = storedRecords(SecurityTable::Audit);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].int16("ACTION"), store::kAccessDenied);
    // Text fields come back padded with blanks to their width, hence the trimming before the
    // comparison.
    EXPECT_EQ(runtime::trimRight(log[0].text("DESCRIPTION")), "PAYROLL");
}

// The default access is consulted when a procedure is first asked about, and the answer is then
// kept as that procedure's own row. A stored default of 3 stands for full rights and is turned
// into kAllRights.
TEST_F(AccessTest, ANewProcedureTakesTheDefaultAccessOnce) {
    logIn(store::kOperator);
    putAccess(app, anna, store::kDefaultAccessSlot, 3);
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), store::kAllRights);
    // INVOICES already has its own row, so lowering the default to 0 does not reach it. ORDERS is
    // asked about for the first time afterwards and takes the new default.
    putAccess(app, anna, store::kDefaultAccessSlot, 0);
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), store::kAllRights);
    EXPECT_EQ(core().access().allowed("ORDERS", app, 0), 0);
}

// Only 3 is translated. A default of 5 becomes the procedure's access unchanged.
TEST_F(AccessTest, DefaultAccessValuesOtherThanThreeAreCopied) {
    logIn(store::kInquirer);
    putAccess(app, anna, store::kDefaultAccessSlot, 5);
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), 5);
}

TEST_F(AccessTest, WithoutDefaultAccessANewProcedureAnswersZero) {
    logIn(store::kOperator);
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), 0);
}

// When the name asked about is that of the application itself, the answer is the login level and
// not a set of rights. The lower-case spelling shows that the name is matched without regard to
// letter case.
TEST_F(AccessTest, TheApplicationsOwnNameAnswersTheLevel) {
    logIn(store::kInquirer);
    EXPECT_EQ(core().access().allowed("sales", app, 0), store::kInquirer);
}

// Applications and procedures share one number sequence, the next number being the count of
// records in the whole table plus one: SALES 1, STOCK 2, INVOICES under SALES 3, INVOICES under
// STOCK 4, the long name 5. The same procedure name under two applications is two records.
TEST_F(AccessTest, ProceduresAreRegisteredOnceAcrossLetterCaseAndNumberedByTheWholeTable) {
    logIn(store::kOperator);
    const std::int32_t other = core().names().registerName("STOCK");
    EXPECT_EQ(other, 2);
    EXPECT_EQ(core().names().procedureNumber(app, "Invoices"), 3);
    EXPECT_EQ(core().names().procedureNumber(app, "INVOICES"), 3);
    EXPECT_EQ(core().names().procedureNumber(other, "INVOICES"), 4);
    const std::string longName(50, 'P');
    EXPECT_EQ(core().names().procedureNumber(app, longName), 5);
    // Names count up to 43 characters. This one differs from the 50 letters above only behind that
    // point, so it finds record 5 instead of adding a sixth.
    EXPECT_EQ(core().names().procedureNumber(app, longName.substr(0, 43) + "xyz"), 5);
    const auto names = storedRecords(SecurityTable::Names);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[2].int16("APPNUMBER"), app);
    EXPECT_EQ(names[2].int16("HASHNUMBER"), 3);
    // The procedure was first registered as "Invoices", yet the stored name is built from the
    // upper-case form and scrambled with the built-in field key.
    EXPECT_EQ(names[2].text("NAME"), storedName("INVOICES", kBuiltInFieldKey));
}

TEST_F(AccessTest, RegisteringIgnoresLetterCaseAndCountsTheTable) {
    EXPECT_EQ(core().names().registerName("sales"), app);
    // Both names agree in their first 43 characters once letter case is ignored, and the differing
    // last digit is cut off, so the second call finds number 2 again.
    EXPECT_EQ(core().names().registerName(std::string(43, 'N') + "1"), 2);
    EXPECT_EQ(core().names().registerName(std::string(43, 'n') + "2"), 2);
    for (int i = 0; i < 8; ++i) {
        core().names().procedureNumber(app, "P" + std::to_string(i));
    }
    // SALES, the long name and the eight procedures make ten records, so the next application gets
    // 11 although only two applications came before it.
    EXPECT_EQ(core().names().registerName("NEWAPP"), 11);
}

// A failed registration answers 0 and leaves nothing behind: no record in the table and no
// remembered name under number 2, the number it would have had. The last line shows that the
// number was not used up, since STOCK then gets 2.
TEST_F(AccessTest, ANameThatCannotBeRecordedGetsNoNumber) {
    for (const tables::Fault fault : {tables::Fault::Busy, tables::Fault::IoError}) {
        tables::planFault(fault, 1);
        EXPECT_EQ(core().names().registerName("STOCK"), 0);
        // The plan is withdrawn before the checks, so that a fault still pending could not disturb
        // the reads that follow.
        tables::cancelFault();
        EXPECT_EQ(core().names().applicationName(2), runtime::padRight("Not Registered", 43));
        EXPECT_EQ(storedRecords(SecurityTable::Names).size(), 1u);
    }
    EXPECT_EQ(core().names().registerName("STOCK"), 2);
}

// Looking up a name that exists must not touch the step a planned fault strikes. The second call
// proves that the fault was armed all along: a new name has to be written, meets the fault and
// gets 0.
TEST_F(AccessTest, ARegisteredNameIsOnlyRead) {
    tables::planFault(tables::Fault::Busy, 1);
    EXPECT_EQ(core().names().registerName("sales"), app);
    EXPECT_EQ(core().names().registerName("STOCK"), 0) << "the planned fault was still due";
    tables::cancelFault();
}

// Names are answered from what this instance has registered, not from the shared table. The second
// core sees SALES as unregistered although its record exists, until its own registerName call
// finds that record. Answers are upper case and padded to 43 characters, for unknown numbers too.
TEST_F(AccessTest, ApplicationNamesComeFromThisInstancesRegistrations) {
    EXPECT_EQ(core().names().applicationName(app), runtime::padRight("SALES", 43));
    EXPECT_EQ(core().names().applicationName(app), runtime::padRight("SALES", 43));
    EXPECT_EQ(core().names().applicationName(77), runtime::padRight("Not Registered", 43));
    LibraryState otherState(test::fixedText);
    SecurityCore other(otherState);
    EXPECT_EQ(other.names().applicationName(app), runtime::padRight("Not Registered", 43));
    EXPECT_EQ(other.names().registerName("Sales"), app);
    EXPECT_EQ(other.names().applicationName(app), runtime::padRight("SALES", 43));
}

TEST_F(AccessTest, AMissingNamesTableEndsTheProgramAfterTheMessage) {
    // Turns the end of the program into a ProgramEnded exception, without which the call under
    // test would take the test process down with it.
    const runtime::ScopedProgramEndCapture capture;
    runtime::installUiScript("answer OK \"Unable to open Security Access file.\"\n");
    const test::TempDir empty;
    // The settings file is rewritten before a second library state is built, because the fixture's
    // own state is already working on the fixture's tables.
    current.write("Warden.Ini", "[Warden]\npath=" + empty.path().string() + "\n");
    LibraryState otherState(test::fixedText);
    SecurityCore other(otherState);
    EXPECT_THROW(other.names().registerName("SALES"), runtime::ProgramEnded);
    runtime::expectUiScriptConsumed();
}

// Unlike a missing table, a damaged one does not end the program. The file named Wrdn exists but
// holds plain text, so opening it fails, the message is shown and the registration answers 0.
TEST_F(AccessTest, ANamesTableThatCannotBeOpenedIsReportedAndWorkGoesOn) {
    const test::TempDir damaged;
    damaged.write("Wrdn", "not a table set");
    current.write("Warden.Ini", "[Warden]\npath=" + damaged.path().string() + "\n");
    runtime::installUiScript("answer OK \"File Error 2 Names :\"\n");
    LibraryState otherState(test::fixedText);
    SecurityCore other(otherState);
    EXPECT_EQ(other.names().registerName("SALES"), 0);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(runtime::uiRecord()[0].detail("caption"), "Security");
    // Trying again must stay harmless as well: the script has no answers left, and the result is 0
    // once more. The failed registration must not have left SALES remembered under number 0
    // either, as the next check shows.
    EXPECT_EQ(other.names().registerName("SALES"), 0);
    EXPECT_EQ(other.names().applicationName(0), runtime::padRight("Not Registered", 43));
}

// Reading a slot that has no row creates it, so a read can change the table. The row for the PIN
// operator with access 0 at the end comes from nothing but the get call.
TEST_F(AccessTest, GetAccessCreatesWhatItReads) {
    logIn(store::kOperator);
    EXPECT_EQ(core().access().currentWorkgroup(app), 0);
    EXPECT_EQ(core().access().workgroup(app, anna), 0);
    core().access().setWorkgroup(app, anna, 12);
    // currentWorkgroup takes the operator from the login, while workgroup is told the operator.
    // Both have to reach the same row, which is why the 12 written for ANNA shows up here.
    EXPECT_EQ(core().access().currentWorkgroup(app), 12);
    EXPECT_EQ(core().access().get(app, store::kPinOperator, 5), 0);
    std::vector<std::tuple<int, int, int, int>> rows;
    for (const tables::Record& record : storedRecords(SecurityTable::Access)) {
        rows.emplace_back(record.int16("APPLICATION"), record.int16("OPERATOR"),
                          record.int16("HASHNUMBER"), record.int32("ACCESS"));
    }
    // Two rows and no more: the repeated workgroup calls share one row, and writing 12 changed it
    // in place.
    const std::vector<std::tuple<int, int, int, int>> expected{
        {app, anna, store::kWorkgroupSlot, 12}, {app, store::kPinOperator, 5, 0}};
    EXPECT_EQ(rows, expected);
}

// The workgroup has to fit a signed 16-bit number. 65548 is 65536 + 12, so a plain cut to 16 bits
// would quietly store workgroup 12; the call has to answer false instead.
TEST_F(AccessTest, AWorkgroupOutsideSixteenBitsIsRefusedAndNothingWritten) {
    const struct {
        std::int32_t workgroup;
        bool stored;
    } cases[] = {{32767, true}, {-32768, true}, {32768, false}, {-32769, false}, {65548, false}};
    for (const auto& c : cases) {
        // Puts a known 5 in place before each value, so that a refused write can be recognised by
        // the 5 that is still there.
        ASSERT_TRUE(core().access().setWorkgroup(app, anna, 5));
        EXPECT_EQ(core().access().setWorkgroup(app, anna, c.workgroup), c.stored) << c.workgroup;
        EXPECT_EQ(core().access().workgroup(app, anna), c.stored ? c.workgroup : 5) << c.workgroup;
    }
}

// The default is applied by get itself and for the level slot too, so an operator with a default
// of 3 and no level row reads back kAllRights as the level.
TEST_F(AccessTest, LevelRecordsTakeTheDefaultAccessToo) {
    putAccess(app, anna, store::kDefaultAccessSlot, 3);
    EXPECT_EQ(core().access().get(app, anna, store::kLevelSlot), store::kAllRights);
}

// The rights are read by a look-up made on first use; after the access table was closed and
// opened again the reads still see the table, including what another program wrote meanwhile.
TEST_F(AccessTest, RightsAreReadAfterTheAccessTableWasClosedAndOpenedAgain) {
    logIn(store::kOperator);
    putAccess(app, anna, store::kDefaultAccessSlot, 3);
    ASSERT_EQ(core().access().allowed("INVOICES", app, 0), store::kAllRights);
    // The question above has registered INVOICES, so the optional holds a number and may be
    // dereferenced.
    const std::int32_t invoices = *core().names().procedureNumber(app, "INVOICES");
    // Gives up the hold on the access table, which closes it. A look-up prepared on the open table
    // must not be relied on after this.
    state().release(SecurityTable::Access);
    {
        tables::Table elsewhere = openTable(SecurityTable::Access);
        // The three key fields are set first, get then loads the matching row, and only after that
        // is ACCESS changed and put back. Setting ACCESS before get would lose the 5 when the row
        // is loaded.
        tables::Record& record = elsewhere.record();
        record.setInt16("APPLICATION", static_cast<std::int16_t>(app));
        record.setInt16("OPERATOR", anna);
        record.setInt16("HASHNUMBER", static_cast<std::int16_t>(invoices));
        ASSERT_EQ(elsewhere.get("KEY"), tables::kNoError);
        record.setInt32("ACCESS", 5);
        ASSERT_EQ(elsewhere.put(), tables::kNoError);
    }
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), 0);  // the table is closed
    state().acquireAccessTable();
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), 5);
    EXPECT_EQ(core().access().allowed("invoices", app, 0), 5);
}

// The second state has its configuration and its registered name but has not acquired the access
// table. The default of 3 does lie in the shared table, and still the answer is 0: a closed table
// refuses rather than grants.
TEST_F(AccessTest, NoAccessTableMeansNoRights) {
    LibraryState otherState(test::fixedText);
    SecurityCore other(otherState);
    other.sessions().completeLogin(app, anna, store::kOperator, "ANNA");
    otherState.loadConfiguration();
    other.names().registerName("SALES");
    putAccess(app, anna, store::kDefaultAccessSlot, 3);
    EXPECT_EQ(other.access().allowed("INVOICES", app, 0), 0);
}

// The second state has opened no access table, so the write fails with error 37. The caller learns
// of it through the message box.
TEST_F(AccessTest, AFailedAccessWriteIsReported) {
    LibraryState otherState(test::fixedText);
    SecurityCore other(otherState);
    runtime::installUiScript(
        "answer OK \"Unable to write modified access : File Not Open (37)\"\n");
    other.access().set(app, anna, 7, 1);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(runtime::uiRecord()[0].detail("caption"), "Security");
}

// The second argument of copy is the target and the third the source. BOB keeps his own level and
// receives the three slots he lacks; the row of a third operator number, with access 99, must stay
// out of it.
TEST_F(AccessTest, CopyAccessFillsOnlyTheSlotsTheTargetLacks) {
    const std::int16_t bob = addOperator("BOB", "Bob", "Jones");
    putAccess(app, anna, store::kLevelSlot, store::kOperator);
    putAccess(app, anna, store::kDefaultAccessSlot, 3);
    putAccess(app, anna, store::kWorkgroupSlot, 4);
    putAccess(app, anna, 9, 7);
    putAccess(app, bob, store::kLevelSlot, store::kInquirer);
    putAccess(app, anna + 5, 9, 99);
    core().access().copy(app, bob, anna);
    EXPECT_EQ(core().access().get(app, bob, store::kLevelSlot), store::kInquirer);
    EXPECT_EQ(core().access().get(app, bob, store::kDefaultAccessSlot), 3);
    EXPECT_EQ(core().access().get(app, bob, store::kWorkgroupSlot), 4);
    EXPECT_EQ(core().access().get(app, bob, 9), 7);
    // Six rows were put in, four for ANNA, one for BOB and one for the other number, and the copy
    // adds three, which makes nine. Copying an operator onto itself below finds no slot lacking
    // and adds none.
    EXPECT_EQ(storedRecords(SecurityTable::Access).size(), 9u);
    core().access().copy(app, anna, anna);
    EXPECT_EQ(storedRecords(SecurityTable::Access).size(), 9u);
}

class AuditTest : public AccessTest {};

// The two switches record separately. With activity alone a refused request leaves one entry; with
// both on, the same request adds two more, first the denial and then the opened window, for three
// in all.
TEST_F(AuditTest, ActivityWritesOneEntryAndBothSwitchesTwoForARefusal) {
    logIn(store::kOperator);
    core().audit().setOption(kActivityOn);
    EXPECT_EQ(core().access().allowed("ORDERS", app, 0), 0);
    ASSERT_EQ(storedRecords(SecurityTable::Audit).size(), 1u);
    core().audit().setOption(kSecurityEventsOn);
    EXPECT_EQ(core().access().allowed("ORDERS", app, 0), 0);
    const auto log = storedRecords(SecurityTable::Audit);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].int16("ACTION"), store::kAccessDenied);
    EXPECT_EQ(log[2].int16("ACTION"), store::kWindowOpened);
    EXPECT_EQ(log[1].int32("DATE"), log[2].int32("DATE"));
    for (const tables::Record& entry : log) {
        EXPECT_EQ(runtime::trimRight(entry.text("OPERATORCODE")), "ANNA");
        EXPECT_EQ(entry.int16("APPLICATION"), app);
        // The window number in an entry is the procedure's registered number, which ties the audit
        // trail to the names table.
        EXPECT_EQ(entry.int16("WINDOWNUMBER"), *core().names().procedureNumber(app, "ORDERS"));
        EXPECT_EQ(entry.int32("DATE"), runtime::today());
        EXPECT_EQ(entry.text("MACHINENAME"),
                  runtime::padRight(core().audit().machineName(), store::kMachineNameWidth));
    }
}

TEST_F(AuditTest, AGrantedAccessIsNoSecurityEvent) {
    logIn(store::kOperator);
    putAccess(app, anna, store::kDefaultAccessSlot, 3);
    core().audit().setOption(kSecurityEventsOn);
    EXPECT_EQ(core().access().allowed("ORDERS", app, 0), store::kAllRights);
    EXPECT_TRUE(storedRecords(SecurityTable::Audit).empty());
}

// A description of 60 characters is stored as its first 40. The window number is narrowed to 16
// bits, so 70000 is stored as 70000 - 65536 = 4464. No logIn was made here, which is why the
// operator code is blank.
TEST_F(AuditTest, DescriptionsAreCutToForty) {
    core().audit().open();
    core().audit().write(app, std::string(60, 'd'), 70000, 5);
    const auto log = storedRecords(SecurityTable::Audit);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text("DESCRIPTION"), std::string(40, 'd'));
    EXPECT_EQ(log[0].int16("WINDOWNUMBER"), static_cast<std::int16_t>(70000));
    EXPECT_EQ(runtime::trimRight(log[0].text("OPERATORCODE")), "");
}

// The audit table is held once per switching-on call and closes when the last hold is given up.
// Switching off what is already off must not push the count below 0, and option values that name
// no switch change nothing.
TEST_F(AuditTest, TheSwitchesOpenAndCloseTheTableInPairs) {
    store::HeldTable& audit = state().tables()[SecurityTable::Audit];
    core().audit().setOption(kSecurityEventsOff);
    EXPECT_EQ(audit.useCount(), 0);
    EXPECT_FALSE(core().audit().securityEvents());
    for (const std::int32_t ignored : {0, 1, 2, 5, 6, 9}) {
        core().audit().setOption(ignored);
    }
    EXPECT_EQ(audit.useCount(), 0);
    EXPECT_FALSE(core().audit().activity());
    core().audit().setOption(kSecurityEventsOn);
    core().audit().setOption(kActivityOn);
    core().audit().setOption(kActivityOn);
    // Three calls give three holds although only two switches are on, because the repeated
    // kActivityOn counts again. Two kActivityOff calls then bring the count to 1, and the security
    // events still keep the table open.
    EXPECT_EQ(audit.useCount(), 3);
    EXPECT_TRUE(audit.table().isOpen());
    core().audit().setOption(kActivityOff);
    core().audit().setOption(kActivityOff);
    EXPECT_FALSE(core().audit().activity());
    EXPECT_TRUE(core().audit().securityEvents());
    core().audit().setOption(kSecurityEventsOff);
    EXPECT_EQ(audit.useCount(), 0);
    EXPECT_FALSE(audit.table().isOpen());
}

// An audit table is added to a table set that exists, but opening the audit must not bring a table
// set into being. The fresh directory is tried first with nothing in it, then with an operator
// table.
TEST_F(AuditTest, AMissingAuditTableIsCreatedInItsTableSetButNoTableSetIsMade) {
    std::filesystem::remove(tablesDir.file("Wrdn-wal"));
    { tables::Table log = openTable(SecurityTable::Audit); }
    const test::TempDir fresh;
    current.write("Warden.Ini", "[Warden]\npath=" + fresh.path().string() + "\n");
    {
        LibraryState otherState(test::fixedText);
        SecurityCore other(otherState);
        otherState.loadConfiguration();
        runtime::installUiScript("answer OK \"AuditLog File Not Found (2)\"\n");
        other.audit().open();
        EXPECT_FALSE(otherState.tables()[SecurityTable::Audit].table().isOpen());
        EXPECT_FALSE(std::filesystem::exists(fresh.file("Wrdn")));
    }
    tables::Table operators(
        store::definitionOf(SecurityTable::Operators),
        store::tableName(fresh.path().string() + "/", SecurityTable::Operators));
    // Creating any table makes the table set, here through the operators, and with it the
    // condition under which the audit table may be created.
    ASSERT_EQ(operators.create(), 0);
    LibraryState otherState(test::fixedText);
    SecurityCore other(otherState);
    otherState.loadConfiguration();
    other.audit().open();
    EXPECT_TRUE(otherState.tables()[SecurityTable::Audit].table().isOpen());
}

// A host may switch the audit on before its first login: the switch reads the configuration,
// so the audit table opens in the configured table set and the login still finds its tables.
class AuditBeforeLoginTest : public test::SecurityFixture {};

TEST_F(AuditBeforeLoginTest, SwitchingOnBeforeTheFirstLoginOpensTheConfiguredTable) {
    core().audit().setOption(kActivityOn);
    EXPECT_TRUE(state().tables()[SecurityTable::Audit].table().isOpen());
    const std::int32_t app = logIntoTables("SALES");
    EXPECT_EQ(core().access().allowed("ORDERS", app, 0), 0);
    tables::Table log(store::definitionOf(SecurityTable::Audit), tableName(SecurityTable::Audit));
    ASSERT_EQ(log.open(), tables::kNoError);
    // Exactly one entry: the login wrote none, and the refused question wrote its activity entry
    // into the table opened before the login.
    EXPECT_EQ(log.records(), 1);
}

// write does not open the table for the caller. Without an earlier open or switch the entry is
// dropped with a warning, whose caption is "Warning" and not "Security".
TEST_F(AuditTest, WritingWithTheTableClosedShowsTheWarning) {
    runtime::installUiScript("answer OK \"Error adding to Audit Trail :\"\n");
    core().audit().write(app, "X", 0, 5);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(runtime::uiRecord()[0].detail("caption"), "Warning");
}

class PinTest : public AccessTest {};

// The failed registration yields application number 0. Storing the PIN under that number would
// attach it to no application, so setPin reports the locked file, and the loop makes sure that
// 1234 appears in no access row.
TEST_F(PinTest, APinWhoseNameCannotBeRegisteredIsReportedAndWrittenNowhere) {
    runtime::installUiScript(
        "answer OK \"Unable to write modified access : File Is Locked (32)\"\n");
    tables::planFault(tables::Fault::Busy, 1);
    core().pins().setPin("ACME", 1234);
    tables::cancelFault();
    runtime::expectUiScriptConsumed();
    for (const tables::Record& record : storedRecords(SecurityTable::Access)) {
        EXPECT_NE(record.int32("ACCESS"), 1234)
            << "stored for application " << record.int16("APPLICATION");
    }
}

// With no PIN announced the check passes. The first usePin call decides what is compared: 99 for
// OTHER is ignored, and ACME is checked with 1234.
TEST_F(PinTest, ThePinCheckComparesTheFirstAnnouncedPin) {
    EXPECT_TRUE(core().pins().check().value);
    core().pins().setPin("ACME", 1234);
    core().pins().usePin("ACME", 1234);
    core().pins().usePin("OTHER", 99);
    EXPECT_TRUE(core().pins().check().value);
    // Changing the stored PIN makes the announced 1234 fail, so check compares with the table's
    // present value and not with one remembered from the earlier success.
    core().pins().setPin("ACME", 5);
    EXPECT_FALSE(core().pins().check().value);
    const std::int32_t pinApp = core().names().registerName("acme");
    // A PIN is an ordinary access row: the application is the PIN's name, the operator is
    // kPinOperator and the slot is the one that otherwise holds a level.
    EXPECT_EQ(core().access().get(pinApp, store::kPinOperator, store::kLevelSlot), 5);
}

// The missing PIN row reads as 0, which equals the announced 0. As reading creates what it reads,
// the check leaves a row behind, and the look-up by KEY at the end finds it.
TEST_F(PinTest, AZeroPinPassesAgainstATableSetWithoutPinRecord) {
    core().pins().usePin("NEWPIN", 0);
    EXPECT_TRUE(core().pins().check().value);
    const std::int32_t pinApp = core().names().registerName("NEWPIN");
    tables::Table access = openTable(SecurityTable::Access);
    access.record().setInt16("APPLICATION", static_cast<std::int16_t>(pinApp));
    access.record().setInt16("OPERATOR", store::kPinOperator);
    access.record().setInt16("HASHNUMBER", store::kLevelSlot);
    EXPECT_EQ(access.get("KEY"), tables::kNoError);
}

// The counterpart of the zero PIN: nothing is stored, the row reads as 0, and 0 does not match 77.
TEST_F(PinTest, AnUnknownPinFailsTheCheck) {
    core().pins().usePin("NEWPIN", 77);
    EXPECT_FALSE(core().pins().check().value);
}

class OperatorRecordTest : public AccessTest {};

// updateOperator and deleteOperator take no key. They act on the record last loaded into the held
// operator table, so a get has to come first.
TEST_F(OperatorRecordTest, UpdateAndDeleteWorkOnTheRecordBuffer) {
    state().acquireOperatorTable();
    tables::Table& operators = state().tables()[SecurityTable::Operators].table();
    // Logins are stored scrambled and cut to eight characters, so the search value has to be built
    // the same way or the key finds nothing.
    operators.record().setText("LOGIN", core().scrambleField("ANNA").substr(0, 8));
    ASSERT_EQ(operators.get("LOGINKEY"), tables::kNoError);
    operators.record().setText("FIRSTNAME", "Annie");
    EXPECT_EQ(updateOperator(state()), 0);
    EXPECT_EQ(runtime::trimRight(storedRecords(SecurityTable::Operators)[0].text("FIRSTNAME")),
              "Annie");
    EXPECT_EQ(deleteOperator(state()), 0);
    EXPECT_TRUE(storedRecords(SecurityTable::Operators).empty());
    runtime::installUiScript("answer OK \"delete a record from the file wd_operators\"\n");
    // The buffer still holds the record just deleted, so a second delete finds nothing to remove,
    // names the table in a message and answers 1.
    EXPECT_EQ(deleteOperator(state()), 1);
    runtime::expectUiScriptConsumed();
}

TEST_F(OperatorRecordTest, TheRestrictedAccessMessage) {
    runtime::installUiScript(
        "answer OK \"Your access to this part of the program has been restricted\"\n");
    showAccessRestricted(state());
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(runtime::uiRecord()[0].detail("caption"), "Security");
}

// A translated text may carry bars, each shown as a line break. The script names only the first
// line, so the whole text is compared afterwards from the recorded message.
TEST_F(OperatorRecordTest, TheRestrictedAccessMessageBreaksLinesAtBars) {
    const LibraryState translated([](std::string_view, std::string_view, std::string_view) {
        return std::string("Restricted.|Ask your supervisor.");
    });
    runtime::installUiScript("answer OK \"Restricted.\"\n");
    showAccessRestricted(translated);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(runtime::uiRecord()[0].detail("text"), "Restricted.\nAsk your supervisor.");
}

}  // namespace
}  // namespace warden::security
