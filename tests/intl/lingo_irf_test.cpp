// The lingo-irf program as a user runs it: the README's commands in the current directory, the
// shared --help, --version and usage errors, and a reason for every failure. Each case runs the
// real program in a fresh current directory, with the system directory elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/program/tool_usage.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace warden::lingo {
namespace {

using test::TempDir;

// Starts the real lingo-irf program in temporary directories and compares its exit status, both
// output streams and the files it leaves behind. Runs go through lingoIrf, except that the test of
// a read-only file calls runProgram itself to pass one more setting. The runs of a test share
// nothing but the files on disk, so a table must be created before an import, and filled before a
// list or an export can show texts. Status 0 means success, 1 that the command failed or that
// check found errors, and 2 that the arguments were wrong.
constexpr std::string_view kTexts = "[enuMessages]\nNoFile=No file\n12NoFile=Yours\n";

test::ProgramRun lingoIrf(const std::vector<std::string>& arguments, const TempDir& current,
                          const TempDir& system) {
    // The two directories are passed separately, so that a test can tell which of them the program
    // wrote to.
    return test::runProgram(LINGO_IRF_PROGRAM, arguments, {current.path(), system.path().string()});
}

TEST(LingoIrfTest, TheReadmeCommandsWorkInTheCurrentDirectory) {
    const TempDir current;
    const TempDir system;
    current.write("texts.ini", std::string(kTexts));
    const std::string table = current.file("texts.irf");

    // This comes first because import does not create a missing table; it fails with "no such
    // file".
    const test::ProgramRun created = lingoIrf({"create", "texts.irf"}, current, system);
    EXPECT_EQ(created.exitStatus, 0) << created.err;
    EXPECT_TRUE(std::filesystem::exists(table));

    const test::ProgramRun imported =
        lingoIrf({"import", "texts.irf", "texts.ini"}, current, system);
    EXPECT_EQ(imported.exitStatus, 0) << imported.err;
    // The message gives the full path although the argument was a bare name, which shows that the
    // name was resolved against the current directory. NoFile and 12NoFile count as two texts.
    EXPECT_EQ(imported.err, "lingo-irf: 2 texts imported into " + table + "\n");

    const test::ProgramRun listed = lingoIrf({"list", "texts.irf"}, current, system);
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    // The columns are language, section, user number, key and text, separated by tabs. The section
    // name enuMessages is split into enu and Messages, and 12NoFile into 12 and NoFile; a key
    // without a number is listed under 0.
    EXPECT_EQ(listed.out, "enu\tMessages\t0\tNoFile\tNo file\nenu\tMessages\t12\tNoFile\tYours\n");

    const test::ProgramRun exported =
        lingoIrf({"export", "texts.irf", "back.ini"}, current, system);
    EXPECT_EQ(exported.exitStatus, 0) << exported.err;
    // The round trip must give back the same bytes: the split names are joined again, the order is
    // kept and no further section is added.
    EXPECT_EQ(TempDir::read(current.file("back.ini")), kTexts);

    // A relative name resolved against the system directory would leave a file here.
    EXPECT_TRUE(std::filesystem::is_empty(system.path())) << "nothing goes to the system directory";
}

struct FailureCase {
    std::vector<std::string> arguments;
    // 2 when the arguments are refused before any work, 1 when the command itself fails.
    int status;
    // May hold {cur} for the current directory, which is replaced before the comparison. A text
    // that starts with "lingo-irf: " or ends in a line break also pins down that edge of the
    // message.
    std::string err;  // part of what is printed on standard error
};

// Before each case the current directory holds texts.irf (with the texts), texts.ini,
// empty.ini (no section a text can come from), bad.irf (an SQLite header over junk), big.ini
// (larger than an INI file may be), loop.ini (a link to itself) and the links dangling.ini and
// dangling.irf, which lead to the names made.ini and made.irf of no file, utf8.ini (UTF-8 in its
// third line) and polish.ini (UTF-8 that code page 1252 cannot hold).
TEST(LingoIrfTest, EveryFailureSaysWhyAndWrongArgumentsDoNothing) {
    // The names x.irf and x.ini stand for files that no case may bring into being. An option
    // without its value is reported as an empty one: "--encoding" as the last argument gives "not
    // ''". A file name "." resolves to the directory with a slash at the end, hence "{cur}/: a
    // directory, not a file".
    const std::vector<FailureCase> cases = {
        {{}, 2, "lingo-irf: a command is needed\nusage: lingo-irf create FILE\n"},
        {{"--bogus", "list", "texts.irf"}, 2, "unknown option '--bogus'"},
        {{"frobnicate", "x.irf"}, 2, "unknown command 'frobnicate'"},
        {{"list"}, 2, "wrong number of files for list"},
        {{"create", "x.irf", "y.irf"}, 2, "wrong number of files for create"},
        {{"create", "--oem", "x.irf"}, 2, "--oem goes with import and export"},
        {{"create", "texts.irf"}, 1, "{cur}/texts.irf: exists already"},
        {{"create", "nowhere/x.irf"}, 1, "the directory {cur}/nowhere does not exist"},
        {{"list", "absent.irf"}, 1, "lingo-irf: {cur}/absent.irf: no such file\n"},
        {{"list", "texts.ini"}, 1, "{cur}/texts.ini: not a table-form language file"},
        {{"list", "bad.irf"}, 1, "{cur}/bad.irf: cannot open it: "},
        {{"import", "absent.irf", "texts.ini"}, 1, "{cur}/absent.irf: no such file"},
        {{"import", "texts.irf", "absent.ini"}, 1, "{cur}/absent.ini: no such file"},
        {{"import", "texts.irf", "."}, 1, "{cur}/: a directory, not a file"},
        {{"import", "texts.irf", "empty.ini"},
         1,
         "lingo-irf: skipped [enu]: no language code and section\n"
         "lingo-irf: warning: {cur}/empty.ini holds no text to import"},
        {{"export", "texts.irf", "texts.ini"}, 1, "{cur}/texts.ini: exists already"},
        {{"export", "absent.irf", "x.ini"}, 1, "{cur}/absent.irf: no such file"},
        {{"export", "texts.irf", "dangling.ini"}, 1, "{cur}/dangling.ini: exists already"},
        {{"create", "dangling.irf"}, 1, "{cur}/dangling.irf: exists already"},
        {{"import", "texts.irf", "big.ini"}, 1, "{cur}/big.ini: larger than 4194304 bytes"},
        {{"import", "texts.irf", "loop.ini"}, 1, "{cur}/loop.ini: Too many levels of symbolic"},
        {{"create", "--encoding", "cp850", "x.irf"},
         2,
         "--encoding goes with import, export and check"},
        {{"list", "--encoding=utf-8", "texts.irf"},
         2,
         "--encoding goes with import, export and check"},
        {{"import", "--encoding", "latin1", "texts.irf", "texts.ini"},
         2,
         "--encoding takes utf-8, cp850 or cp1252, not 'latin1'"},
        {{"import", "texts.irf", "texts.ini", "--encoding"},
         2,
         "--encoding takes utf-8, cp850 or cp1252, not ''"},
        {{"import", "--oem", "--encoding", "utf-8", "texts.irf", "texts.ini"},
         2,
         "--oem is --encoding cp850, not utf-8"},
        {{"check", "--oem", "texts.ini"}, 2, "--oem goes with import and export"},
        {{"list", "--against", "enu", "texts.irf"}, 2, "--against goes with check"},
        {{"check", "--against=", "texts.ini"}, 2, "--against needs a language or a file"},
        {{"check", "texts.ini", "texts.irf"}, 2, "wrong number of files for check"},
        {{"import", "texts.irf", "utf8.ini"},
         1,
         "lingo-irf: {cur}/utf8.ini: line 3 holds UTF-8 (a multi-byte sequence), which would be "
         "stored garbled: name the file's code page with --encoding utf-8, cp850 or cp1252\n"},
        {{"import", "--encoding", "utf-8", "texts.irf", "polish.ini"},
         1,
         "lingo-irf: {cur}/polish.ini: line 2 holds U+0141, which code page 1252 lacks\n"},
        {{"check", "absent.ini"}, 1, "lingo-irf: {cur}/absent.ini: no such file\n"},
        {{"check", "--against", "absent.ini", "texts.ini"},
         1,
         "lingo-irf: {cur}/absent.ini: no such file\n"},
    };
    // Everything is built anew for each case, so a file that one case damages or creates cannot
    // change the result of the next.
    for (const FailureCase& c : cases) {
        const TempDir current;
        const TempDir system;
        current.write("texts.ini", std::string(kTexts));
        // The section [enu] is a language code with nothing after it, so its key has no section to
        // go to and is skipped. The import then has nothing to store, which counts as a failure
        // with status 1.
        current.write("empty.ini", "; nothing but a comment\n[enu]\nNoFile=no section\n");
        current.write("utf8.ini", "[enuMessages]\nNoFile=No file\nInvalidPIN=Caf\xC3\xA9\n");
        current.write("polish.ini",
                      "[plkMessages]\nNoFile=\xC5\x81\xC3\xB3"
                      "d\xC5\xBA\n");
        // The length is given because the sixteenth byte of the header is a zero: a string built
        // from the pointer alone would stop after 15 characters and lack it.
        current.write("bad.irf", std::string("SQLite format 3\0", 16) + std::string(600, 'x'));
        // 4 * 1024 * 1024 + 1 is 4194305, one byte more than the 4194304 named in the expected
        // message. The file is written small and then extended with zero bytes, so no large text
        // has to be built in memory.
        std::filesystem::resize_file(current.write("big.ini", "[enuMessages]\nNoFile=x\n"),
                                     4 * 1024 * 1024 + 1);
        // A relative link target is resolved in the directory of the link, so this one leads back
        // to itself.
        std::filesystem::create_symlink("loop.ini", current.file("loop.ini"));
        // A test for existence that follows links would report these names as free, and writing
        // would then go through the link and create the target. The cases expect "exists already",
        // and the checks below make sure that made.ini and made.irf have not appeared.
        std::filesystem::create_symlink(current.file("made.ini"), current.file("dangling.ini"));
        std::filesystem::create_symlink(current.file("made.irf"), current.file("dangling.irf"));
        // The table must be in place before the case runs, so a failed step here ends the test
        // instead of producing misleading results.
        ASSERT_EQ(lingoIrf({"create", "texts.irf"}, current, system).exitStatus, 0);
        ASSERT_EQ(lingoIrf({"import", "texts.irf", "texts.ini"}, current, system).exitStatus, 0);
        // Taken before the case runs and compared with a second listing after it, to show that a
        // failed command leaves the stored texts as they were.
        const std::string listing = lingoIrf({"list", "texts.irf"}, current, system).out;

        const test::ProgramRun run = lingoIrf(c.arguments, current, system);
        const std::string what = testing::PrintToString(c.arguments);
        EXPECT_EQ(run.exitStatus, c.status) << what << run.err;
        // The directories have new names on each round, so the markers can be filled in only here.
        const std::string expected =
            test::expandDirectoryMarkers(c.err, current.path().string(), system.path().string());
        EXPECT_NE(run.err.find(expected), std::string::npos) << what << "\n" << run.err;
        // Messages of a failure belong on standard error alone; a script that reads standard
        // output must get nothing.
        EXPECT_EQ(run.out, "") << what;
        // Wrong arguments have to be noticed before a file is created: "create --oem x.irf" ends
        // with status 2 and without an x.irf.
        EXPECT_FALSE(std::filesystem::exists(current.file("x.irf"))) << what;
        EXPECT_FALSE(std::filesystem::exists(current.file("x.ini"))) << what;
        EXPECT_FALSE(std::filesystem::exists(current.file("made.ini"))) << what;
        EXPECT_FALSE(std::filesystem::exists(current.file("made.irf"))) << what;
        // The case that exports onto texts.ini must be refused without truncating the file first.
        EXPECT_EQ(TempDir::read(current.file("texts.ini")), kTexts) << what;
        EXPECT_EQ(lingoIrf({"list", "texts.irf"}, current, system).out, listing) << what;
    }
}

// check prints its findings on standard output and a count on standard error, and fails only for
// errors; --against takes a language of the file or another file.
TEST(LingoIrfTest, CheckPrintsWhatItFoundAndFailsForErrors) {
    // The cases below only check files and write none, so they can share one directory.
    const TempDir current;
    const TempDir system;
    current.write("English.ini", "[enuMessages]\nNoFile=No file\nInvalidPIN=Wrong PIN\n");
    current.write("two.ini",
                  "[enuMessages]\nNoFile=No file\nInvalidPIN=Wrong PIN\n"
                  "[deuMessages]\nNoFile=Keine Datei\n");
    current.write("warned.ini", "[deuMessages]\nNoFile=Keine Datei\nNoSuchText=x\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    // In two.ini the default reference enu has InvalidPIN and deu lacks it: one error, status 1.
    // Measured against deu, the extra key of enu does not matter, so the same file passes. For
    // warned.ini the reference English.ini brings an error for the missing key next to the warning
    // for NoSuchText; against deu, its own language, only the warning is left, and a warning alone
    // keeps the status at 0.
    const std::vector<Case> cases = {
        {{"check", "two.ini"},
         1,
         "error: deu: [deuMessages] InvalidPIN: missing, which enu has\n",
         "lingo-irf: {cur}/two.ini: 1 error, 0 warnings\n"},
        {{"check", "--against", "deu", "two.ini"},
         0,
         "",
         "lingo-irf: {cur}/two.ini: 0 errors, 0 warnings\n"},
        {{"check", "--against=English.ini", "warned.ini"},
         1,
         "error: deu: [deuMessages] InvalidPIN: missing, which enu has\n"
         "warning: deu: [deuMessages] NoSuchText: no window of the libraries looks this key up\n",
         "lingo-irf: {cur}/warned.ini: 1 error, 1 warning\n"},
        {{"check", "--against", "deu", "warned.ini"},
         0,
         "warning: deu: [deuMessages] NoSuchText: no window of the libraries looks this key up\n",
         "lingo-irf: {cur}/warned.ini: 0 errors, 1 warning\n"},
    };
    for (const Case& c : cases) {
        const test::ProgramRun run = lingoIrf(c.arguments, current, system);
        const std::string what = testing::PrintToString(c.arguments);
        // Unlike the failure cases above, both streams are compared whole here, since scripts may
        // depend on the findings and people on the count.
        EXPECT_EQ(run.exitStatus, c.status) << what << run.err;
        EXPECT_EQ(run.out, c.out) << what;
        EXPECT_EQ(run.err, test::expandDirectoryMarkers(c.err, current.path().string(),
                                                        system.path().string()))
            << what;
    }
}

// list converts from code page 1252 to the code set the environment names for the terminal.
TEST(LingoIrfTest, ListPrintsInTheTerminalsCodeSet) {
    const TempDir current;
    current.write("texts.ini",
                  "[deuMessages]\nNoFile=Gr\xC3\xBC\xC3\x9F"
                  "e\n");
    // The current directory serves as the system directory too; where files end up is not the
    // question in this test.
    ASSERT_EQ(lingoIrf({"create", "texts.irf"}, current, current).exitStatus, 0);
    // With utf-8 named, the import converts C3 BC C3 9F to the two code page 1252 bytes FC DF.
    // Without the option it would refuse the file, as the failure cases show for utf8.ini.
    const test::ProgramRun imported =
        lingoIrf({"import", "--encoding", "utf-8", "texts.irf", "texts.ini"}, current, current);
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    // The stored bytes FC DF become two bytes each in UTF-8 and stay as they are in ISO-8859-1,
    // which has the same codes for these letters. The C locale has neither letter, so each becomes
    // one question mark.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"de_DE.UTF-8",
         "deu\tMessages\t0\tNoFile\tGr\xC3\xBC\xC3\x9F"
         "e\n"},
        {"de_DE.ISO-8859-1",
         "deu\tMessages\t0\tNoFile\tGr\xFC\xDF"
         "e\n"},
        {"C", "deu\tMessages\t0\tNoFile\tGr??e\n"},
    };
    for (const auto& [locale, expected] : cases) {
        // LC_ALL outranks LC_CTYPE and LANG, so the result does not depend on the locale of
        // whoever runs the tests. The setting lasts until the end of the round.
        const test::ScopedEnv all("LC_ALL", locale);
        const test::ProgramRun listed = lingoIrf({"list", "texts.irf"}, current, current);
        EXPECT_EQ(listed.exitStatus, 0) << listed.err;
        EXPECT_EQ(listed.out, expected) << locale;
    }
}

TEST(LingoIrfTest, HelpAndVersionPrintOnStandardOutput) {
    const TempDir current;
    // --help takes precedence over the check of the arguments: "list" without a file would
    // otherwise end with status 2.
    const test::ProgramRun help = lingoIrf({"list", "--help"}, current, current);
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(help.out.starts_with(
        "usage: lingo-irf create FILE\n"
        "       lingo-irf import [--encoding ENCODING | --oem] FILE INIFILE\n"))
        << help.out;
    EXPECT_EQ(help.err, "");
    const test::ProgramRun version = lingoIrf({"--version"}, current, current);
    EXPECT_EQ(version.exitStatus, 0);
    // The expected version comes from the same function of the runtime, so a new version needs no
    // change here.
    EXPECT_EQ(version.out, "lingo-irf (Warden) " + std::string(runtime::projectVersion()) + "\n");
}

// Run as "nobody" when the test runs as root, for whom every file is writable.
TEST(LingoIrfTest, AnImportIntoAReadOnlyFileSaysItIsNotWritable) {
    const TempDir current;
    current.write("texts.ini", std::string(kTexts));
    // The table has to be created while the directory and the file can still be written; the
    // permissions are narrowed afterwards.
    ASSERT_EQ(lingoIrf({"create", "texts.irf"}, current, current).exitStatus, 0);
    namespace fs = std::filesystem;
    fs::permissions(current.file("texts.irf"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The other user must be able to read the texts, or the import could fail on them instead of
    // on the table.
    fs::permissions(current.file("texts.ini"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Temporary directories are often closed to other users. Read and search permission lets the
    // program reach both files, while write permission stays with the owner.
    fs::permissions(current.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    // The third setting asks for the run as another user; root would be allowed to write despite
    // the permissions, and the import would succeed.
    const test::ProgramRun run =
        test::runProgram(LINGO_IRF_PROGRAM, {"import", "texts.irf", "texts.ini"},
                         {current.path(), current.path().string(), true});
    // The build directory may lie below a directory that is closed to other users. The program has
    // not run then, so the test has no result and is skipped rather than failed.
    if (run.exitStatus == test::kProgramOutOfReach) {
        GTEST_SKIP() << "an ordinary user cannot reach " << LINGO_IRF_PROGRAM;
    }
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "lingo-irf: " + current.file("texts.irf") + ": not writable\n");
}

}  // namespace
}  // namespace warden::lingo
