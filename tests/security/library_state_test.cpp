// The library-wide state: the configuration read once, PROJECTINI, WD_SETLANGUAGE before and
// after the configuration is read, and the use counts of the operator and access tables.
#include "security/library_state.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "runtime/program/program_end.h"
#include "runtime/windows/ui_script.h"
#include "security/security_core.h"
#include "store/security_tables.h"
#include "tables/table.h"
#include "tests/support/temp_dir.h"

namespace warden::security {
namespace {

using store::SecurityTable;

// PROJECTINI is a fixed character array. The length is bounded by 64 because a file name cut to 64
// characters can fill these bytes and leave no terminating zero among them.
std::string projectIni() {
    return std::string(PROJECTINI, strnlen(PROJECTINI, 64));
}

// Stands in for the text look-up and answers with the section and key before the default text. An
// expectation such as "[Messages.NoFile] Unable to open ..." therefore proves which entry was
// asked for, not only which words were shown.
std::string fixedText(std::string_view section, std::string_view key,
                      std::string_view defaultText) {
    return "[" + std::string(section) + "." + std::string(key) + "] " + std::string(defaultText);
}

// Gives a test its own current directory and its own WINDIR, so that a Warden.Ini or WIN.INI of
// the machine plays no part. The tests drive the member state, except where they call library(),
// which is the instance shared by the whole process.
class LibraryStateTest : public ::testing::Test {
  protected:
    // PROJECTINI is global and outlives a test, so it is cleared here; otherwise a language file
    // chosen by an earlier test would still be in it.
    LibraryStateTest()
        : windir_("WINDIR", system.path().string()), previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(current.path());
        std::memset(PROJECTINI, 0, sizeof PROJECTINI);
    }
    // The body runs before the members are destroyed, so the process has left the temporary
    // directory by the time current goes away.
    ~LibraryStateTest() override { std::filesystem::current_path(previous_); }

    std::string cur() const { return current.path().string(); }

    const test::TempDir current;
    // Must be declared before windir_, since members are built in order of declaration and windir_
    // takes its value from this path.
    const test::TempDir system;
    // Built before the constructor body changes the directory. That does no harm, because the
    // state reads its configuration at the first need and not when it is constructed.
    LibraryState state{fixedText};

  private:
    const test::ScopedEnv windir_;
    const std::filesystem::path previous_;
};

// The language "deu" from WIN.INI is put before ClaEnv to give the section deuClaEnv, and the
// caption is then one item of the comma-separated list. Cancel gets the seventh entry, "Abbruch",
// and not the fourth, "&Abbrechen".
TEST_F(LibraryStateTest, ButtonCaptionsArePickedOutOfTheCaptionListOfTheUsersLanguage) {
    system.write("WIN.INI", "[Intl]\nsLanguage=deu\n");
    const std::string file =
        current.write("lang.ini",
                      "[deuClaEnv]\nCLABUTTON=OK,&Ja,&Nein,&Abbrechen,&Ignorieren,&Wiederholen,"
                      "Abbruch,&Hilfe\n");
    // Copying at most one byte less than the array keeps the final zero that the constructor's
    // memset left there.
    std::strncpy(PROJECTINI, file.c_str(), sizeof PROJECTINI - 1);
    EXPECT_EQ(
        library().caption(kRuntimeCaptionSection, kRuntimeCaptionKey, "Cancel", kCancelCaptionItem),
        "Abbruch");
    EXPECT_EQ(library().caption(kRuntimeCaptionSection, kRuntimeCaptionKey, "OK", kOkCaptionItem),
              "OK");
    // With no language file named there is no list to pick from, and the caller's default text
    // comes back.
    std::memset(PROJECTINI, 0, sizeof PROJECTINI);
    EXPECT_EQ(
        library().caption(kRuntimeCaptionSection, kRuntimeCaptionKey, "Cancel", kCancelCaptionItem),
        "Cancel");
}

// Warden.Ini is there to be read, yet asking for the configuration or a table does not load it.
// The tables have no name yet, since their names are built from the security directory.
TEST_F(LibraryStateTest, NothingIsReadBeforeTheFirstNeed) {
    current.write("Warden.Ini", "[Warden]\npath=/srv/a\n");
    EXPECT_FALSE(state.configurationDone());
    EXPECT_EQ(state.configuration().securityDirectory, "");
    EXPECT_EQ(state.tables()[SecurityTable::Operators].table().name(), "");
    EXPECT_EQ(state.tables()[SecurityTable::Access].useCount(), 0);
    EXPECT_EQ(projectIni(), "");
}

// The second load must leave the first result alone, although the file has changed in between. The
// path /srv/a gets its closing slash, and a table's name is that directory, the container Wrdn and
// the table's own part, as in /srv/a/Wrdn\!ope.
TEST_F(LibraryStateTest, TheConfigurationIsReadOnce) {
    current.write("Warden.Ini", "[Warden]\npath=/srv/a\nLanguageFile=/l/first.irf\n");
    state.loadConfiguration();
    current.write("Warden.Ini", "[Warden]\npath=/srv/b\nLanguageFile=/l/second.irf\n");
    state.loadConfiguration();
    EXPECT_TRUE(state.configurationDone());
    EXPECT_EQ(state.configuration().securityDirectory, "/srv/a/");
    EXPECT_EQ(state.tables()[SecurityTable::Operators].table().name(), "/srv/a/Wrdn\\!ope");
    EXPECT_EQ(state.tables()[SecurityTable::Access].table().name(), "/srv/a/Wrdn\\!access");
    EXPECT_EQ(state.tables()[SecurityTable::Names].table().name(), "/srv/a/Wrdn\\!sna");
    EXPECT_EQ(state.tables()[SecurityTable::Audit].table().name(), "/srv/a/Wrdn\\!log");
    EXPECT_EQ(projectIni(), "/l/first.irf");
}

TEST_F(LibraryStateTest, AnUnreadableWardenIniIsReportedAndTheDefaultsApply) {
    // A directory under the file's name cannot be read as a file by any user, so the failure also
    // happens when the tests run as root.
    std::filesystem::create_directory(current.file("Warden.Ini"));
    runtime::installUiScript("answer OK \"Unable to read the settings file " + cur() +
                             "/Warden.Ini: a directory\"\n");
    state.loadConfiguration();
    // Fails if the message was not shown, since its scripted answer would then be left over.
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(runtime::uiRecord()[0].detail("caption"), "Security");
    // Without a usable path setting the security directory falls back to WINDIR, again with a
    // closing slash.
    EXPECT_EQ(state.configuration().securityDirectory, system.path().string() + "/");
    runtime::removeUiScript();
}

// The name has 3 + 100 + 4 = 107 characters, so 64 remain: "/l/" and 61 times n. The configuration
// holds the same cut name as PROJECTINI, so the two cannot disagree.
TEST_F(LibraryStateTest, ProjectIniHoldsTheLanguageFileCutTo64) {
    const std::string longFile = "/l/" + std::string(100, 'n') + ".irf";
    current.write("Warden.Ini", "[Warden]\nLanguageFile=" + longFile + "\n");
    state.loadConfiguration();
    EXPECT_EQ(projectIni(), longFile.substr(0, 64));
    EXPECT_EQ(state.configuration().texts.languageFile, longFile.substr(0, 64));
}

TEST_F(LibraryStateTest, SetLanguageBeforeTheConfigurationReadsItFirst) {
    current.write("Warden.Ini", "[Warden]\nLanguagePath=/lang\nLanguageFile=/l/base.irf\n");
    state.setLanguage("French.Irf");
    EXPECT_TRUE(state.configurationDone());
    EXPECT_EQ(projectIni(), "/lang/French.Irf");
    state.loadConfiguration();  // a later login keeps the choice
    EXPECT_EQ(projectIni(), "/lang/French.Irf");
    EXPECT_EQ(state.configuration().texts.languageFile, "/lang/French.Irf");
    EXPECT_EQ(state.configuration().lists.languageFile, "/lang/French.Irf");
}

// HERE stands for the current directory. A second choice is built from the language path again and
// not from the file chosen before, so Dutch.Irf replaces German.Irf.
TEST_F(LibraryStateTest, SetLanguageAfterTheConfiguration) {
    current.write("Warden.Ini", "[Warden]\nLanguagePath=HERE\nLanguageFile=/l/base.irf\n");
    state.loadConfiguration();
    EXPECT_EQ(projectIni(), "/l/base.irf");
    state.setLanguage("German.Irf");
    EXPECT_EQ(projectIni(), cur() + "/German.Irf");
    state.setLanguage("Dutch.Irf");
    EXPECT_EQ(projectIni(), cur() + "/Dutch.Irf");
}

// There is no Warden.Ini at all here, so this also shows that setLanguage works on the defaults
// alone.
TEST_F(LibraryStateTest, SetLanguageWithoutLanguagePathUsesTheSystemDirectory) {
    state.setLanguage("Spanish.Irf");
    EXPECT_EQ(projectIni(), system.path().string() + "/Spanish.Irf");
}

// The cut applies to the joined path and not to the name alone: "/lang/" takes 6 of the 64
// characters and leaves room for 58 times x.
TEST_F(LibraryStateTest, SetLanguageCutsTheFileTo64) {
    current.write("Warden.Ini", "[Warden]\nLanguagePath=/lang\n");
    const std::string name(100, 'x');
    state.setLanguage(name);
    EXPECT_EQ(projectIni(), ("/lang/" + name).substr(0, 64));
}

// The table set's container, with its operator table in it, as wardmk2 leaves it less the rest.
void makeContainerWithOperators(const std::string& directory) {
    tables::Table operators(store::definitionOf(SecurityTable::Operators),
                            store::tableName(directory, SecurityTable::Operators));
    // A failed ASSERT in a helper leaves only the helper. The calling test records the failure but
    // runs on.
    ASSERT_EQ(operators.create(), 0);
}

// The first holder creates and opens the table, the second only raises the count to 2. The table
// stays open after one release and closes when the last holder lets go, so acquire and release
// must be paired.
TEST_F(LibraryStateTest, TheAccessTableIsCreatedWhenMissingAndCountedByHolders) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    makeContainerWithOperators(cur() + "/");
    state.loadConfiguration();
    store::HeldTable& access = state.tables()[SecurityTable::Access];
    state.acquireAccessTable();
    ASSERT_TRUE(access.table().isOpen());
    EXPECT_EQ(access.table().records(), 0);
    state.acquireAccessTable();
    EXPECT_EQ(access.useCount(), 2);
    state.release(SecurityTable::Access);
    EXPECT_TRUE(access.table().isOpen());
    state.release(SecurityTable::Access);
    EXPECT_FALSE(access.table().isOpen());
}

// The table is created after the configuration was loaded, which shows that its existence matters
// when it is acquired and not before.
TEST_F(LibraryStateTest, TheOperatorTableOpensWhenItExists) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    state.loadConfiguration();
    tables::Table existing(store::definitionOf(SecurityTable::Operators),
                           store::tableName(cur() + "/", SecurityTable::Operators));
    ASSERT_EQ(existing.create(), 0);
    state.acquireOperatorTable();
    EXPECT_TRUE(state.tables()[SecurityTable::Operators].table().isOpen());
    EXPECT_EQ(state.tables()[SecurityTable::Operators].useCount(), 1);
}

TEST_F(LibraryStateTest, AMissingOperatorTableEndsTheApplication) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    state.loadConfiguration();
    runtime::ScopedUiScript script("answer OK");
    // Turns the end of the program into the exception ProgramEnded, so that the test survives it
    // and can look at what was shown.
    runtime::ScopedProgramEndCapture capture;
    EXPECT_THROW(state.acquireOperatorTable(), runtime::ProgramEnded);
    ASSERT_EQ(runtime::uiRecord().size(), 2u);  // the message, then the end
    EXPECT_EQ(runtime::uiRecord()[0].detail("text"),
              "[Messages.NoFile] Unable to open Security Access file. \n Consult your "
              "application supplier.");
    EXPECT_EQ(runtime::uiRecord()[0].detail("caption"), "Security");
    // A failed acquire must not count as a use, and the attempt to open must not leave an empty
    // container behind.
    EXPECT_EQ(state.tables()[SecurityTable::Operators].useCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(current.file("Wrdn")));
}

// Only wardmk2 makes a table set: the library never makes its container, not even for the
// access table it creates in an existing one.
TEST_F(LibraryStateTest, AMissingTableSetIsNotMade) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    state.acquireAccessTable();
    EXPECT_FALSE(state.tables()[SecurityTable::Access].table().isOpen());
    EXPECT_FALSE(std::filesystem::exists(cur() + "/Wrdn"));
}

// An inner transaction neither commits nor rolls back by itself; the outermost one decides for
// everything written inside it.
TEST_F(LibraryStateTest, AWriteTransactionInsideAnotherRunsInIt) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    makeContainerWithOperators(cur() + "/");
    // No loadConfiguration comes first: acquiring the table reads the configuration when that has
    // not been done.
    state.acquireAccessTable();
    tables::Table& access = state.tables()[SecurityTable::Access].table();
    // A slot number of its own for each call keeps the records' keys apart, so a refused duplicate
    // cannot be taken for a rolled back record.
    const auto addRecord = [&](std::int16_t slot) {
        access.record().setInt16("HASHNUMBER", slot);
        return access.add() == tables::kNoError;
    };
    EXPECT_FALSE(inWriteTransaction(access, [&] {
        EXPECT_TRUE(inWriteTransaction(access, [&] { return addRecord(1); }));
        // The record is added first and the failure reported afterwards, so there is a write to
        // undo.
        EXPECT_FALSE(inWriteTransaction(access, [&] { return addRecord(2) && false; }));
        return false;
    }));
    EXPECT_EQ(access.records(), 0);  // the outer transaction rolled back both
    // Success on both levels commits, and record 3 is the only one in the table.
    EXPECT_TRUE(inWriteTransaction(
        access, [&] { return inWriteTransaction(access, [&] { return addRecord(3); }); }));
    EXPECT_EQ(access.records(), 1);
}

TEST_F(LibraryStateTest, ButtonCaptionsComeFromTheirOwnLookUpOrTheTextLookUp) {
    // Without a caption look-up of its own the state asks the text look-up, which has no place for
    // the item number, so the 2 does not appear.
    EXPECT_EQ(state.caption("Button", "Button", "&Insert", 2), "[Button.Button] &Insert");
    LibraryState withCaptions(fixedText, [](std::string_view section, std::string_view key,
                                            std::string_view defaultText, std::int32_t item) {
        return std::string(section) + "/" + std::string(key) + "/" + std::string(defaultText) +
               "/" + std::to_string(item);
    });
    EXPECT_EQ(withCaptions.caption("ClaEnv", "CLABUTTON", "Cancel", 7),
              "ClaEnv/CLABUTTON/Cancel/7");
}

// A program that uses the loaded library's tables and ends normally leaves no -wal or -shm
// file behind: the connections close at the end, and SQLite checkpoints and removes them.
TEST(LibraryEnd, AProgramThatEndsLeavesNoJournalBehind) {
    const test::TempDir current;
    const test::TempDir tables;
    const std::string directory = tables.path().string() + "/";
    current.write("Warden.Ini", "[Warden]\npath=" + directory + "\n");
    for (const SecurityTable table : store::kSetupOrder) {
        tables::Table created(store::definitionOf(table), store::tableName(directory, table));
        ASSERT_EQ(created.create(), tables::kNoError);
    }
    // The child uses the process-wide library() and core() and really ends, while the parent stays
    // alive to look at what is left on disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(current.path().c_str()) != 0) {
            _exit(100);
        }
        setenv("WINDIR", tables.path().c_str(), 1);
        library().acquireAccessTable();
        const std::int32_t app = core().names().registerName("SALES");
        core().access().set(app, 5, 1, 7);
        // Read back through the access look-up, which the core keeps beyond the table's close.
        const bool readBack = core().access().get(app, 5, 1) == 7;
        // The journal has to exist at this point, or its absence after the end would prove
        // nothing.
        const bool journal = std::filesystem::exists(directory + "Wrdn-wal");
        std::exit(journal && readBack && app > 0 ? 0 : 101);  // a normal end, with every destructor
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the journal was there while the program ran";
    // Looked at before the table is opened again below, since a new connection to a database with
    // a write-ahead log can create these files itself.
    EXPECT_FALSE(std::filesystem::exists(directory + "Wrdn-wal"));
    EXPECT_FALSE(std::filesystem::exists(directory + "Wrdn-shm"));
    tables::Table access(store::definitionOf(SecurityTable::Access),
                         store::tableName(directory, SecurityTable::Access));
    ASSERT_EQ(access.open(tables::OpenMode::ReadOnly), tables::kNoError);
    // The record written by the child is in the container itself, so removing the journal lost
    // nothing.
    EXPECT_EQ(access.records(), 1);
}

}  // namespace
}  // namespace warden::security
