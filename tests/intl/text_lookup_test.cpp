// The text look-up over both forms of the language resource file: the language choice per user
// code with its fall-backs, item selection, OEM texts, the error numbers, the store, the key check
// and the rebuild.
#include "intl/text_lookup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "intl/language_file.h"
#include "intl/library.h"
#include "intl/options.h"
#include "intl/resource_table.h"
#include "runtime/settings/profile.h"
#include "runtime/windows/ui_script.h"
#include "tables/faults.h"
#include "tests/support/damaged_page.h"
#include "tests/support/hostile_files.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace warden::lingo {
namespace {

using test::ScopedEnv;
using test::TempDir;

// With this bit the language setting is read from the resource file itself (section "Intl" or its
// records) instead of from WIN.INI.
constexpr uint32_t kProject = option::kProjectLanguage;
// The conversion applies to texts found in the INI form. Default texts and texts of the table form
// come back with their bytes unchanged, as DefaultNeverConverted and TableTextsNeverConverted
// show.
constexpr uint32_t kOem = option::kOemText;
// Without this bit the file named by setProjectIni is read and written as an INI file, so an
// options value of 0 means the INI form with settings from WIN.INI.
constexpr uint32_t kTable = option::kTableFile;

// A fresh system directory (holding WIN.INI) and resource file for every test.
class LookupTest : public ::testing::Test {
  protected:
    // The open table, the project file name and the error number belong to the process, not to the
    // fixture, so a test run earlier in the same process would otherwise hand its state to this
    // one.
    void SetUp() override {
        resourceTable().close();
        setProjectIni("");
        setLingoError(0);
    }
    // Runs before the members are destroyed, so the table is closed and the project name cleared
    // while dir_ still exists.
    void TearDown() override {
        resourceTable().close();
        setProjectIni("");
    }

    void writeWinIni(const std::string& contents) const { dir_.write("WIN.INI", contents); }
    // Writes the file and also makes it the current one, so a later call in the same test switches
    // the look-ups back to the INI form's file.
    std::string writeResource(const std::string& contents) const {
        const std::string path = dir_.write("lang.ini", contents);
        setProjectIni(path);
        return path;
    }
    // Creates an empty table-form file and makes it the current one in place of any INI file set
    // before. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    std::string createTable() const {
        const std::string path = dir_.file("Lang.irf");
        EXPECT_EQ(createResourceFile(path), 0);
        setProjectIni(path);
        return path;
    }
    // Drops the result of storeText, so a text that could not be stored shows only in a later
    // look-up. Tests that care about the result call storeText themselves.
    static void put(std::string_view language, std::string_view section, std::string_view key,
                    std::string_view text, int32_t userCode = 0) {
        storeText(language, section, key, text, userCode, kTable);
    }
    const TempDir& dir() const { return dir_; }

  private:
    // Has to be declared before windir_, whose initializer reads dir_.path(). Members are built in
    // the order of declaration and destroyed in reverse, so the environment is put back before the
    // directory object goes.
    TempDir dir_;
    ScopedEnv windir_{"WINDIR", dir_.path().string()};
};

// --- INI form ---------------------------------------------------------------------------------

struct IniCase {
    std::string name;
    std::string winIni;
    std::string resource;
    uint32_t options;
    std::string key;
    std::string defaultText;
    std::string section;
    // 0 asks for the whole text. This differs from itemOf, where 0 picks the first item; the
    // look-up does not cut the text at all in that case.
    int32_t itemNo;
    // 0 means no user. Any other code is put before the name in the INI form, both for the setting
    // and for the text: user 7 reads "7sLanguage" and then "7NoFile".
    int32_t userCode;
    std::string expected;
    // Stays empty when no language setting was found, which tells "no language" apart from
    // "language known, text missing" although both give the default.
    std::string language;  // CurrentLanguage afterwards
};

class IniLookupTest : public LookupTest, public ::testing::WithParamInterface<IniCase> {};

// User 7 has an English text of his own, user 8 has an entry that is blank, and other users have
// none. The German section has no numbered entry, so user 7 with German gets the plain "Keine
// Datei".
const std::string kMessages =
    "[enuMessages]\nNoFile=No file here\nList=OK,&Yes,&No\n7NoFile=Seven's file\n"
    "8NoFile=\n[deuMessages]\nNoFile=Keine Datei\n";

// The user's language setting and his text fall back differently. User 7 with only "sLanguage=enu"
// gets the default and no language, because the setting must be his own "7sLanguage". User 9 with
// "9sLanguage=enu" has no "9NoFile" and gets the plain "NoFile". Item selection works on the found
// text and on the default alike: item 2 of the default "a,b" is "b", and item 9 of "OK,&Yes,&No"
// is the last one, "&No". Texts and defaults are cut to 254 characters after 300 were given.
const IniCase kIniCases[] = {
    {"NoLanguageSettingGivesDefault", "[Intl]\n", kMessages, 0, "NoFile", "dflt", "Messages", 0, 0,
     "dflt", ""},
    {"WinIniLanguageFindsText", "[Intl]\nsLanguage=ENU\n", kMessages, 0, "NoFile", "dflt",
     "Messages", 0, 0, "No file here", "enu"},
    {"OtherLanguage", "[intl]\nSLANGUAGE=deu\n", kMessages, 0, "nofile", "dflt", "messages", 0, 0,
     "Keine Datei", "deu"},
    {"LanguageCutToThreeLetters", "[Intl]\nsLanguage=DEUTSCH\n", kMessages, 0, "NoFile", "dflt",
     "Messages", 0, 0, "Keine Datei", "deu"},
    {"MissingLanguageSectionGivesDefault", "[Intl]\nsLanguage=frc\n", kMessages, 0, "NoFile",
     "dflt", "Messages", 0, 0, "dflt", "frc"},
    {"MissingEntryGivesDefault", "[Intl]\nsLanguage=enu\n", kMessages, 0, "Absent", "dflt",
     "Messages", 0, 0, "dflt", "enu"},
    {"UserWithoutNumberedSettingGetsDefault", "[Intl]\nsLanguage=enu\n", kMessages, 0, "NoFile",
     "dflt", "Messages", 0, 7, "dflt", ""},
    {"UserTextPreferred", "[Intl]\n7sLanguage=enu\n", kMessages, 0, "NoFile", "dflt", "Messages", 0,
     7, "Seven's file", "enu"},
    {"UserFallsBackToPlainKey", "[Intl]\n9sLanguage=enu\n", kMessages, 0, "NoFile", "dflt",
     "Messages", 0, 9, "No file here", "enu"},
    {"BlankUserTextFallsBackToPlainKey", "[Intl]\n8sLanguage=enu\n", kMessages, 0, "NoFile", "dflt",
     "Messages", 0, 8, "No file here", "enu"},
    {"UserOwnLanguage", "[Intl]\nsLanguage=enu\n7sLanguage=deu\n", kMessages, 0, "NoFile", "dflt",
     "Messages", 0, 7, "Keine Datei", "deu"},
    {"UserCodeZeroIsNoUser", "[Intl]\nsLanguage=enu\n", kMessages, 0, "NoFile", "dflt", "Messages",
     0, 0, "No file here", "enu"},
    {"ProjectLanguageReadsResourceFile", "[Intl]\nsLanguage=deu\n",
     "[Intl]\nsLanguage=enu\n" + kMessages, kProject, "NoFile", "dflt", "Messages", 0, 0,
     "No file here", "enu"},
    {"ProjectLanguageIgnoresWinIni", "[Intl]\nsLanguage=enu\n", kMessages, kProject, "NoFile",
     "dflt", "Messages", 0, 0, "dflt", ""},
    {"ItemOfFoundText", "[Intl]\nsLanguage=enu\n", kMessages, 0, "List", "dflt", "Messages", 2, 0,
     "&Yes", "enu"},
    {"ItemOfDefaultText", "[Intl]\nsLanguage=enu\n", kMessages, 0, "Absent", "a,b", "Messages", 2,
     0, "b", "enu"},
    {"ItemPastTheEnd", "[Intl]\nsLanguage=enu\n", kMessages, 0, "List", "dflt", "Messages", 9, 0,
     "&No", "enu"},
    {"OemTextConverted", "[Intl]\nsLanguage=enu\n",
     "[enuX]\nK=Gr\x81\xE1"
     "e\n",
     kOem, "K", "dflt", "X", 0, 0,
     "Gr\xFC\xDF"
     "e",
     "enu"},
    {"AnsiTextWithoutOemOption", "[Intl]\nsLanguage=enu\n",
     "[enuX]\nK=Gr\xFC\xDF"
     "e\n",
     0, "K", "dflt", "X", 0, 0,
     "Gr\xFC\xDF"
     "e",
     "enu"},
    {"DefaultNeverConverted", "[Intl]\nsLanguage=enu\n", "[enuX]\n", kOem, "K",
     "Gr\x81\xE1"
     "e",
     "X", 0, 0,
     "Gr\x81\xE1"
     "e",
     "enu"},
    {"BlankSectionIsLanguageAlone", "[Intl]\nsLanguage=enu\n", "[enu]\nK=plain\n", 0, "K", "dflt",
     "", 0, 0, "plain", "enu"},
    {"LongSectionUsedWhole", "[Intl]\nsLanguage=enu\n",
     "[enu" + std::string(50, 'S') + "]\nK=whole\n[enu" + std::string(40, 'S') + "]\nK=cut\n", 0,
     "K", "dflt", std::string(50, 'S'), 0, 0, "whole", "enu"},
    {"TrailingBlanksRemoved", "[Intl]\nsLanguage=enu\n", "[enuX]\nK=\"text   \"\n", 0, "K", "dflt",
     "X  ", 0, 0, "text", "enu"},
    {"DefaultTrailingBlanksRemoved", "[Intl]\nsLanguage=enu\n", "", 0, "K", "dflt   ", "X", 0, 0,
     "dflt", "enu"},
    {"TextCutTo254", "[Intl]\nsLanguage=enu\n", "[enuX]\nK=" + std::string(300, 'x') + "\n", 0, "K",
     "dflt", "X", 0, 0, std::string(254, 'x'), "enu"},
    {"DefaultCutTo254", "[Intl]\nsLanguage=enu\n", "", 0, "K", std::string(300, 'd'), "X", 0, 0,
     std::string(254, 'd'), "enu"},
    {"EmptyResourceFile", "[Intl]\nsLanguage=enu\n", "", 0, "K", "dflt", "X", 0, 0, "dflt", "enu"},
    {"BinaryResourceFile", "[Intl]\nsLanguage=enu\n",
     std::string("\0\x01\xFF[enuX\0]\nK\0=\x02\n", 16) + std::string(5000, '\xFE'), 0, "K", "dflt",
     "X", 0, 0, "dflt", "enu"},
    {"BlankKeyGivesDefault", "[Intl]\nsLanguage=enu\n", "[enuX]\nK=v\n", 0, "", "dflt", "X", 0, 0,
     "dflt", "enu"},
};

// The error number is set to 99 first, so that the final 0 proves the look-up cleared it. In these
// INI cases it is 0 even when the default comes back.
TEST_P(IniLookupTest, FindsTextOrDefault) {
    const IniCase& c = GetParam();
    writeWinIni(c.winIni);
    writeResource(c.resource);
    setLingoError(99);
    EXPECT_EQ(lookUpText(c.key, c.defaultText, c.section, c.options, c.itemNo, c.userCode),
              c.expected);
    EXPECT_EQ(currentLanguage(), c.language);
    EXPECT_EQ(lingoError(), 0);
}

// The generator uses the case's own name, which therefore has to be unique in the table and made
// of letters, digits and underscores, as GoogleTest demands of test names.
INSTANTIATE_TEST_SUITE_P(Cases, IniLookupTest, ::testing::ValuesIn(kIniCases),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

// A missing file or a blank project name is no error in the INI form: the default comes back with
// error 0. The table form reports kNoResourceFile for the same situation.
TEST_F(LookupTest, IniLookupWithoutResourceFileGivesDefault) {
    writeWinIni("[Intl]\nsLanguage=enu\n");
    setProjectIni(dir().file("absent.ini"));
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "dflt");
    // With kProject and no file name there is nowhere to read the language from either, so the
    // default comes back before any section is searched.
    setProjectIni("");
    EXPECT_EQ(lookUpText("K", "dflt", "X", kProject), "dflt");
    EXPECT_EQ(lingoError(), 0);
}

TEST_F(LookupTest, IniChangesShowAtTheNextLookup) {
    writeWinIni("[Intl]\nsLanguage=enu\n");
    const std::string path = writeResource("[enuX]\nK=first\n");
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "first");
    dir().write("lang.ini", "[enuX]\nK=second\n");
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "second");
    // The rename puts a different file under the same name, so a look-up that only watched the
    // file it had opened before would go on answering "second".
    std::filesystem::rename(dir().write("other.ini", "[enuX]\nK=third\n"), path);
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "third");
    // The resource file is unchanged here and holds only "enuX"; German has no section in it, so
    // the default proves that the new setting was read.
    writeWinIni("[Intl]\nsLanguage=deu\n");
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "dflt");
    std::filesystem::remove(path);
    // English is set again so that the language is known; the default can then come only from the
    // removed resource file.
    writeWinIni("[Intl]\nsLanguage=enu\n");
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "dflt");
}

// Whoever changes WIN.INI and whichever thread looks up, the change shows at the next look-up:
// the profile cache takes the change events before each read. A child that looks up after its
// change must not take the event away from the parent.
TEST_F(LookupTest, WinIniChangesByAnyoneShowAtTheNextLookup) {
    const auto writeHere = [this](const std::string& contents) { writeWinIni(contents); };
    // The thread is joined before the lambda returns, so the write is complete before the look-up
    // that has to see it.
    const auto writeInThread = [this](const std::string& contents) {
        std::thread([&] { writeWinIni(contents); }).join();
    };
    // Writes WIN.INI from a forked process and, when asked, looks up there as well. The file is
    // opened without O_CREAT and must exist already, which the first writeWinIni of the test sees
    // to.
    const auto writeInChild = [this](const std::string& contents, bool lookUpAfterwards) {
        // The path is worked out before the fork, so the child needs only system calls for the
        // write itself.
        const std::string path = dir().file("WIN.INI");
        const pid_t child = fork();
        if (child == 0) {
            const int descriptor = ::open(path.c_str(), O_WRONLY | O_TRUNC);
            bool written = descriptor >= 0 &&
                           ::write(descriptor, contents.data(), contents.size()) ==
                               static_cast<ssize_t>(contents.size()) &&
                           ::close(descriptor) == 0;
            if (lookUpAfterwards) {
                const std::string expected =
                    contents.find("deu") != std::string::npos ? "Deutsch" : "English";
                // The child checks its own look-up too, so a child that does not see its own
                // change fails the test through its exit status.
                written = written && lookUpText("K", "dflt", "X", 0) == expected;
            }
            // _exit leaves without running destructors or exit handlers. The child has a copy of
            // the fixture, and a normal exit path would carry on with the test in a second
            // process.
            _exit(written ? 0 : 1);
        }
        int status = -1;
        // An ASSERT in a lambda leaves only the lambda; the test itself goes on with the next
        // look-up and reports that failure as well.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(status, 0);
    };
    using Writer = std::function<void(const std::string&)>;
    // Each writer takes just the new contents, so the loop below can pair the four of them with
    // both readers, eight combinations in all.
    const std::vector<std::pair<std::string, Writer>> writers = {
        {"this thread", writeHere},
        {"another thread", writeInThread},
        {"a child", [&](const std::string& contents) { writeInChild(contents, false); }},
        {"a child that looks up",
         [&](const std::string& contents) { writeInChild(contents, true); }}};
    const auto lookUpHere = [] { return lookUpText("K", "dflt", "X", 0); };
    // Returns the text by way of a local variable, which may be read once join has returned,
    // because the thread is finished by then.
    const auto lookUpInThread = [] {
        std::string text;
        std::thread([&] { text = lookUpText("K", "dflt", "X", 0); }).join();
        return text;
    };
    const std::vector<std::pair<std::string, std::function<std::string()>>> readers = {
        {"looked up here", lookUpHere}, {"looked up in another thread", lookUpInThread}};
    writeWinIni("[Intl]\nsLanguage=enu\n");
    writeResource("[enuX]\nK=English\n[deuX]\nK=Deutsch\n");
    // This first look-up gets WIN.INI read and its language used, so the later rounds test the
    // noticing of a change and not a first read.
    EXPECT_EQ(lookUpHere(), "English");
    for (const auto& [reader, lookUp] : readers) {
        for (const auto& [writer, write] : writers) {
            SCOPED_TRACE(writer + ", " + reader);
            write("[Intl]\nsLanguage=deu\n");
            EXPECT_EQ(lookUp(), "Deutsch");
            // A second look-up in the test's own thread follows the reader's. When the reader is
            // another thread, it may have taken the change event already, and this thread must
            // still see the new setting.
            EXPECT_EQ(lookUpHere(), "Deutsch");
            // Going back to English makes the next pair of writer and reader start from the same
            // state, so that each "deu" is a real change.
            write("[Intl]\nsLanguage=enu\n");
            EXPECT_EQ(lookUp(), "English");
            EXPECT_EQ(lookUpHere(), "English");
        }
    }
}

// A WIN.INI that is a symbolic link or a hard link to a file elsewhere changes without an event
// in its own directory; the change still shows at the next look-up.
TEST_F(LookupTest, WinIniLinkedFromElsewhereStaysFresh) {
    // Both functions take the target first and the link second, the order of the std::filesystem
    // calls they wrap.
    const std::vector<
        std::pair<std::string, std::function<void(const std::string&, const std::string&)>>>
        links = {{"symbolic link",
                  [](const std::string& target, const std::string& link) {
                      std::filesystem::create_symlink(target, link);
                  }},
                 {"hard link", [](const std::string& target, const std::string& link) {
                      std::filesystem::create_hard_link(target, link);
                  }}};
    writeResource("[enuX]\nK=English\n[deuX]\nK=Deutsch\n");
    for (const auto& [kind, makeLink] : links) {
        SCOPED_TRACE(kind);
        // Made anew in each round and destroyed at its end, which leaves the symbolic link of the
        // first round pointing nowhere until the next round removes it.
        const TempDir elsewhere;
        const std::string target = elsewhere.write("settings.ini", "[Intl]\nsLanguage=enu\n");
        // In the first round there is nothing to remove, which std::filesystem::remove reports by
        // returning false and not by throwing. In the second it removes the link itself and does
        // not follow it.
        std::filesystem::remove(dir().file("WIN.INI"));
        makeLink(target, dir().file("WIN.INI"));
        EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "English");
        // For the hard link the new contents have to go into the same inode: a file put in its
        // place would leave WIN.INI with the old one.
        elsewhere.write("settings.ini", "[Intl]\nsLanguage=deu\n");
        EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "Deutsch");
    }
}

TEST_F(LookupTest, StoreWritesIniEntries) {
    const std::string path = writeResource("; language texts\n[enuX]\nOld=kept\n");
    // Trailing blanks of the language are dropped, so "enu  " and "X" give the existing section
    // "enuX". The new entry goes after the ones already there, and the comment line stays.
    storeText("enu  ", "X", "New", "new text", 0, 0);
    // The user code goes before the key, "12Key", and the missing section "deuX" is added at the
    // end of the file after a blank line.
    storeText("deu", "X", "Key", "user text", 12, 0);
    // Without a language the section name is used alone, with its leading blanks removed. This is
    // how a setting such as "Intl" can be stored, which belongs to no language.
    storeText("", "  enuY", "K", "no language", 0, 0);
    EXPECT_EQ(TempDir::read(path),
              "; language texts\n[enuX]\nOld=kept\nNew=new text\n\n[deuX]\n12Key=user text\n\n"
              "[enuY]\nK=no language\n");
}

// Each refused call would write something that reads back as other than one entry: a second
// section header, an extra line, a key ending at the wrong "=", a text broken over two lines, or
// an entry in a section without a name. The file must stay the same byte for byte.
TEST_F(LookupTest, StoreRefusesIniNamesThatWouldChangeTheFile) {
    const std::string contents = "[enuX]\nK=v\n";
    const std::string path = writeResource(contents);
    storeText("enu", "X]\n[enuY", "K", "v", 0, 0);
    storeText("enu", "X", "K\nInjected", "v", 0, 0);
    storeText("enu", "X", "K=", "v", 0, 0);
    storeText("enu", "X", "K", "line\nbreak", 0, 0);
    storeText("", "", "K", "no section", 0, 0);
    EXPECT_EQ(TempDir::read(path), contents);
}

// --- Item selection ---------------------------------------------------------------------------

struct ItemCase {
    std::string text;
    // Counted from 1. Numbers below 1 pick the first item and numbers past the end pick the last,
    // so a caller's number out of range still yields an item.
    int32_t n;
    std::string expected;
};

class ItemTest : public ::testing::TestWithParam<ItemCase> {};

const std::string kButtons = "OK,&Yes,&No,&Abort,&Ignore,&Retry,Cancel,&Help";

// Trailing blanks go from the whole text before it is cut, not from each item: " a , b " becomes "
// a , b", so item 1 is " a " with its blank and item 2 is " b". Empty items count, so "a,,c" has
// an empty item 2 and "a,b," an empty item 3. A text of blanks alone comes back as it is.
const ItemCase kItemCases[] = {
    {kButtons, 1, "OK"},     {kButtons, 2, "&Yes"},
    {kButtons, 7, "Cancel"}, {kButtons, 8, "&Help"},
    {kButtons, 9, "&Help"},  {kButtons, 0, "OK"},
    {kButtons, -5, "OK"},    {kButtons, INT32_MAX, "&Help"},
    {",b", 1, ""},           {",b", 2, "b"},
    {"a,,c", 2, ""},         {" a , b ", 1, " a "},
    {" a , b ", 2, " b"},    {"single", 3, "single"},
    {"   ", 2, "   "},       {"", 2, ""},
    {"a,b,", 3, ""},
};

TEST_P(ItemTest, PicksItem) {
    EXPECT_EQ(itemOf(GetParam().text, GetParam().n), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemTest, ::testing::ValuesIn(kItemCases));

// --- Table form -------------------------------------------------------------------------------

TEST_F(LookupTest, TableMissingGivesDefaultUnchanged) {
    // With no file at all the default comes back uncut although item 2 was asked for. A file that
    // exists but cannot be opened gives the item "b" instead, as BadTableFileTest checks.
    setProjectIni(dir().file("absent.irf"));
    EXPECT_EQ(lookUpText("K", "a,b", "X", kTable, 2), "a,b");
    EXPECT_EQ(lingoError(), kNoResourceFile);
    setProjectIni("");
    EXPECT_EQ(lookUpText("K", "a,b", "X", kTable, 2), "a,b");
    EXPECT_EQ(lingoError(), kNoResourceFile);
    // Storing does not create a missing table-form file. The project name is blank here, so the
    // check makes sure that the name set earlier brought no file into being either.
    storeText("enu", "X", "K", "v", 0, kTable);
    EXPECT_FALSE(std::filesystem::exists(dir().file("absent.irf")));
}

// A text that PUTIRF could not store says so in LingoError: the file held by another program
// past the wait, a full disk, a missing table-form file, a file that is no file; a text stored
// clears it.
TEST_F(LookupTest, ATextNotStoredSetsItsErrorAndAStoredTextClearsIt) {
    createTable();
    // Both faults have to end the same way: storeText returns false, the error is kTextNotStored
    // and no part of the text can be found afterwards.
    for (const tables::Fault fault : {tables::Fault::Busy, tables::Fault::DiskFull}) {
        tables::planFault(fault, 1);
        EXPECT_FALSE(storeText("enu", "X", "K", "lost?", 0, kTable));
        // Cancelled before the look-up below, so that this reads the file undisturbed and its
        // "none" can only mean that nothing was stored.
        tables::cancelFault();
        // Has to be checked before the next look-up, because a look-up sets the error number anew.
        EXPECT_EQ(lingoError(), kTextNotStored);
        EXPECT_EQ(lookUpText("K", "none", "X", kTable), "none");
    }
    // The same file takes the text once the fault is gone, so the failed attempts left neither a
    // lock nor a half-done change behind.
    EXPECT_TRUE(storeText("enu", "X", "K", "kept", 0, kTable));
    EXPECT_EQ(lingoError(), 0);
    setProjectIni(dir().file("absent.irf"));
    EXPECT_FALSE(storeText("enu", "X", "K", "v", 0, kTable));
    EXPECT_EQ(lingoError(), kTextNotStored);
    setProjectIni(dir().path().string());  // a directory, in the INI form
    EXPECT_FALSE(storeText("enu", "X", "K", "v", 0, 0));
    EXPECT_EQ(lingoError(), kTextNotStored);
    writeResource("[enuX]\n");
    EXPECT_TRUE(storeText("enu", "X", "K", "v", 0, 0));
    EXPECT_EQ(lingoError(), 0);
}

struct BadFileCase {
    std::string name;
    std::string contents;
};

class BadTableFileTest : public LookupTest, public ::testing::WithParamInterface<BadFileCase> {};

// The default is cut to its item here, "b" from "a,b", although the file could not be opened. The
// store that follows must leave the foreign file's bytes alone, whatever they are.
TEST_P(BadTableFileTest, GivesDefaultWithOpenError) {
    setProjectIni(dir().write("Lang.irf", GetParam().contents));
    EXPECT_EQ(lookUpText("K", "a,b", "X", kTable, 2), "b");
    EXPECT_EQ(lingoError(), kResourceFileOpenError);
    storeText("enu", "X", "K", "v", 0, kTable);
    EXPECT_EQ(TempDir::read(dir().file("Lang.irf")), GetParam().contents);
}

// An empty file counts as an open error too and is not taken for a new, empty table. The explicit
// length 16 keeps the NUL at the end of SQLite's header string, which a plain literal conversion
// would lose.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTableFileTest,
    ::testing::Values(BadFileCase{"Empty", ""}, BadFileCase{"IniForm", "[enuX]\nK=v\n"},
                      BadFileCase{"Binary", std::string(4096, '\xA5')},
                      BadFileCase{"TruncatedDatabase",
                                  std::string("SQLite format 3\0", 16) + std::string(200, '\0')}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// A language file that is not what it seems, in either form: the default text comes back at
// once with LingoError 2, and PUTIRF leaves it as it is.
struct HostileLanguageFile {
    test::HostileFile kind;
    // Holds the options to look up with: 0 for the INI form or kTable for the table form.
    uint32_t form;
};

class HostileLanguageFileTest : public LookupTest,
                                public ::testing::WithParamInterface<HostileLanguageFile> {};

// The look-up, the store and a second look-up run inside one bounded call, so that an open or read
// that would block, as on a pipe without a writer, fails the test instead of hanging it. The
// second look-up shows that the refused store changed nothing.
TEST_P(HostileLanguageFileTest, GivesTheDefaultAtOnceWithOpenError) {
    writeWinIni("[Intl]\nsLanguage=enu\n");
    const std::string path = dir().file("lang.file");
    test::makeHostileFile(GetParam().kind, path, runtime::profile::kLargestProfile + 1);
    setProjectIni(path);
    const uint32_t options = GetParam().form;
    EXPECT_EQ(test::runBounded([&] {
                  // The error number is read straight after the look-up, since the store that
                  // follows sets its own.
                  const bool defaulted = lookUpText("Key", "Default", "X", options) == "Default" &&
                                         lingoError() == kResourceFileOpenError;
                  const bool stored = storeText("enu", "X", "Key", "text", 0, options);
                  return defaulted && !stored &&
                         lookUpText("Key", "Default", "X", options) == "Default";
              }),
              test::BoundedRun::Passed);
    struct stat status {};
    // A store that replaced the pipe with an ordinary file of the same name would pass the checks
    // above, so the kind of file is looked at once more.
    if (GetParam().kind == test::HostileFile::NamedPipe) {
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
    }
}

// Pairs each kind with both forms, because the two forms open the file in different ways and each
// must refuse it.
std::vector<HostileLanguageFile> hostileLanguageFiles() {
    std::vector<HostileLanguageFile> cases;
    for (const test::HostileFile kind : test::allHostileFiles()) {
        cases.push_back({kind, 0});
        cases.push_back({kind, kTable});
    }
    return cases;
}

std::string hostileLanguageFileName(const ::testing::TestParamInfo<HostileLanguageFile>& param) {
    // The form is added because each kind occurs twice in the list.
    return test::hostileFileCaseName({param.param.kind, param.index}) +
           (param.param.form == kTable ? "_TableForm" : "_IniForm");
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileLanguageFileTest,
                         ::testing::ValuesIn(hostileLanguageFiles()), hostileLanguageFileName);

// Half a file may or may not still hold K150, so both the default and the full text are accepted.
// What is ruled out is a crash or a damaged part of the text.
TEST_F(LookupTest, TruncatedTableGivesDefault) {
    const std::string path = createTable();
    // 200 texts of 100 characters make 20,000 characters of text, enough for the file to span many
    // pages, so that halving it cuts away real data.
    for (int i = 0; i < 200; ++i) {
        put("enu", "X", "K" + std::to_string(i), std::string(100, 'v'));
    }
    // The table is closed before the file is cut, so that the look-up opens the shortened file
    // afresh and does not go on with what the old handle knew.
    resourceTable().close();
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    const std::string result = lookUpText("K150", "dflt", "X", kTable);
    EXPECT_TRUE(result == "dflt" || result == std::string(100, 'v')) << result;
}

// The record `_IR`: its fields, named with their prefix, at their offsets in 147 bytes.
TEST(ResourceRecordLayout, HoldsTheFieldsInOrder) {
    // The offsets give the widths: language 3 (0 to 3), section 40 (3 to 43), user code 4 (43 to
    // 47), key 40 (47 to 87), and 60 bytes for the short text (87 to 147). Names longer than 40
    // are cut for this reason, and a text longer than 59 goes to the long field.
    const tables::TableDefinition& definition = resourceDefinition();
    EXPECT_EQ(definition.prefix, "_IR");
    EXPECT_EQ(definition.recordSize(), 147U);
    const std::pair<std::string_view, std::size_t> kOffsets[] = {{"_IR:LANGUAGE", 0},
                                                                 {"_IR:FILESECTION", 3},
                                                                 {"_IR:USERCODE", 43},
                                                                 {"_IR:VARIABLE", 47},
                                                                 {"_IR:SHORTVARIABLE", 87}};
    for (const auto& [field, offset] : kOffsets) {
        const std::size_t index = definition.fieldIndex(field);
        ASSERT_NE(index, tables::TableDefinition::npos) << field;
        EXPECT_EQ(definition.offsetOf(index), offset) << field;
    }
    // Only the presence of the long field is checked, since the short text already ends the 147
    // bytes.
    EXPECT_NE(definition.fieldIndex("_IR:LONGVARIABLE"), tables::TableDefinition::npos);
}

// The records of one table-form file used by the language and user-code cases.
void fillLanguageTable() {
    // This function stands outside the fixture, whose put is protected, so it brings its own.
    const auto put = [](std::string_view language, std::string_view section, std::string_view key,
                        std::string_view text, int32_t user = 0) {
        storeText(language, section, key, text, user, kTable);
    };
    // Settings are records with a blank language in section "Intl". "FRC" is stored in capitals
    // and has to come back as "frc".
    put("", "Intl", "sLanguage", "FRC");
    put("", "Intl", "sLanguage", "deu", 5);
    // A blank setting is not the same as a missing one: user 6 goes on to WIN.INI, while user 4,
    // who has no record, takes the record for all users.
    put("", "Intl", "sLanguage", "", 6);
    put("enu", "Messages", "NoFile", "No file");
    put("enu", "Messages", "NoFile", "User 9 has none", 9);
    put("enu", "Button", "List", "OK,&Insert,&Change");
    put("frc", "Messages", "NoFile", "Pas de fichier");
    put("deu", "Messages", "NoFile", "Keine Datei");
    put("deu", "Messages", "NoFile", "Keine Datei, Nummer 5", 5);
    // 59 characters is the longest text for the short field and 70 needs the long one. Both have
    // the same section and key and differ only in the user code.
    put("enu", "Long", "Text", std::string(59, 's'));
    put("enu", "Long", "Text", std::string(70, 'l'), 3);
    // Stored under names of exactly 40 characters. The case NamesCutTo40 asks with "more" added to
    // both and must still find this record.
    put("enu", std::string(40, 'S'), std::string(40, 'K'), "cut names");
    put("enu", "Oem", "K",
        "Gr\x81\xE1"
        "e");
}

struct TableCase {
    std::string name;
    std::string winIni;
    uint32_t options;
    std::string key;
    std::string section;
    int32_t itemNo;
    int32_t userCode;
    std::string expected;
    // Tells how the text was found: 0 for the very record asked for, kRecordNotFound when a
    // fall-back supplied the text, kOtherRecordError when the default had to be used.
    int32_t error;
    std::string language;
};

class TableLookupTest : public LookupTest, public ::testing::WithParamInterface<TableCase> {};

// Without a usable WIN.INI language the table form takes English, where the INI form gives the
// default. User 7 with only "sLanguage=deu" therefore gets "No file" in English; since he has no
// record of his own, the one for all users answers and the error is kRecordNotFound. With
// kProject, user 4 falls back to the language for all users, "frc", while the blank record of user
// 6 leads to WIN.INI and from there to English. Letter case counts in sections here, "messages"
// finds nothing, unlike in the INI form.
const TableCase kTableCases[] = {
    {"NoWinIniLanguageIsEnglish", "", kTable, "NoFile", "Messages", 0, 0, "No file", 0, "enu"},
    {"BlankWinIniLanguageIsEnglish", "[Intl]\nsLanguage=\n", kTable, "NoFile", "Messages", 0, 0,
     "No file", 0, "enu"},
    {"WinIniLanguage", "[Intl]\nsLanguage=DEU\n", kTable, "NoFile", "Messages", 0, 0, "Keine Datei",
     0, "deu"},
    {"WinIniUserLanguage", "[Intl]\nsLanguage=enu\n5sLanguage=deu\n", kTable, "NoFile", "Messages",
     0, 5, "Keine Datei, Nummer 5", 0, "deu"},
    {"WinIniUserWithoutSettingIsEnglish", "[Intl]\nsLanguage=deu\n", kTable, "NoFile", "Messages",
     0, 7, "No file", kRecordNotFound, "enu"},
    {"ProjectLanguage", "[Intl]\nsLanguage=deu\n", kTable | kProject, "NoFile", "Messages", 0, 0,
     "Pas de fichier", 0, "frc"},
    {"ProjectUserLanguage", "", kTable | kProject, "NoFile", "Messages", 0, 5,
     "Keine Datei, Nummer 5", 0, "deu"},
    {"ProjectUserFallsBackToAllUsersLanguage", "", kTable | kProject, "NoFile", "Messages", 0, 4,
     "Pas de fichier", kRecordNotFound, "frc"},
    {"ProjectBlankSettingReadsWinIni", "[Intl]\n6sLanguage=deu\n", kTable | kProject, "NoFile",
     "Messages", 0, 6, "Keine Datei", kRecordNotFound, "deu"},
    {"ProjectBlankSettingWithoutWinIniIsEnglish", "", kTable | kProject, "NoFile", "Messages", 0, 6,
     "No file", kRecordNotFound, "enu"},
    {"UserTextPreferred", "", kTable, "NoFile", "Messages", 0, 9, "User 9 has none", 0, "enu"},
    {"UserFallsBackToAllUsers", "[Intl]\n8sLanguage=enu\n", kTable, "NoFile", "Messages", 0, 8,
     "No file", kRecordNotFound, "enu"},
    {"UserCodeZeroIsNoUser", "", kTable, "NoFile", "Messages", 0, 0, "No file", 0, "enu"},
    {"NoRecordGivesDefault", "", kTable, "Absent", "Messages", 0, 0, "dflt", kOtherRecordError,
     "enu"},
    {"NoRecordForUserGivesDefault", "", kTable, "Absent", "Messages", 0, 3, "dflt",
     kOtherRecordError, "enu"},
    {"NoFallBackToOtherLanguage", "[Intl]\nsLanguage=ita\n", kTable, "NoFile", "Messages", 0, 0,
     "dflt", kOtherRecordError, "ita"},
    {"ItemOfTableText", "", kTable, "List", "Button", 2, 0, "&Insert", 0, "enu"},
    {"ItemOfDefault", "", kTable, "Absent", "Button", 3, 0, "b", kOtherRecordError, "enu"},
    {"ShortText", "", kTable, "Text", "Long", 0, 0, std::string(59, 's'), 0, "enu"},
    {"LongText", "", kTable, "Text", "Long", 0, 3, std::string(70, 'l'), 0, "enu"},
    {"NamesCutTo40", "", kTable, std::string(40, 'K') + "more", std::string(40, 'S') + "more", 0, 0,
     "cut names", 0, "enu"},
    {"TableTextsNeverConverted", "", kTable | kOem, "K", "Oem", 0, 0,
     "Gr\x81\xE1"
     "e",
     0, "enu"},
    {"SectionLettersCount", "", kTable, "NoFile", "messages", 0, 0, "dflt", kOtherRecordError,
     "enu"},
};

TEST_P(TableLookupTest, FindsTextOrDefault) {
    const TableCase& c = GetParam();
    writeWinIni(c.winIni);
    createTable();
    fillLanguageTable();
    // TableCase has no field for the default, so the one case that needs a list is picked by name.
    // Item 3 of "a,b" lies past the end and gives "b".
    const std::string defaultText = c.name == "ItemOfDefault" ? "a,b" : "dflt";
    EXPECT_EQ(lookUpText(c.key, defaultText, c.section, c.options, c.itemNo, c.userCode),
              c.expected);
    EXPECT_EQ(lingoError(), c.error);
    EXPECT_EQ(currentLanguage(), c.language);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableLookupTest, ::testing::ValuesIn(kTableCases),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

// With kProject and no setting record at all, WIN.INI is not asked: its German is ignored and
// English applies. Only a record that exists and is blank leads on to WIN.INI.
TEST_F(LookupTest, ProjectLanguageWithoutSettingIsEnglish) {
    writeWinIni("[Intl]\nsLanguage=deu\n");
    createTable();
    put("enu", "X", "K", "english");
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable | kProject), "english");
    EXPECT_EQ(currentLanguage(), "enu");
    EXPECT_EQ(lingoError(), 0);
}

// The table is not closed between the two halves, so the look-up and the store have to notice by
// themselves that the project name now means another file.
TEST_F(LookupTest, ChangedProjectIniOpensTheNewFile) {
    createTable();
    put("enu", "X", "K", "first file");
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable), "first file");
    const std::string second = dir().file("Second.irf");
    // Called directly because createTable uses the same file name each time.
    ASSERT_EQ(createResourceFile(second), 0);
    setProjectIni(second);
    put("enu", "X", "K", "second file");
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable), "second file");
}

// An installed table-form file belongs to another user and lies in a directory its readers may
// not write: its texts are found all the same, and storing into it changes nothing.
TEST_F(LookupTest, ATableFileThisUserMayOnlyReadServesItsTexts) {
    if (!test::canActAsNobody())
        GTEST_SKIP() << "needs root, to read the file as another user";
    writeWinIni("[Intl]\nsLanguage=deu\n");
    const std::string path = createTable();
    put("deu", "Messages", "NoFile", "Keine Datei");
    // Lets go of the file opened as root, so that the code below has to open it with the rights of
    // the other user.
    resourceTable().close();
    // The other user may enter the directory and read the files but write neither. A reader that
    // needed a journal or lock file beside the table would fail here.
    chmod(dir().path().c_str(), 0755);
    chmod(path.c_str(), 0644);
    chmod(dir().file("WIN.INI").c_str(), 0644);

    // Each return value names the step that failed: 1 for the first look-up, 2 for its error
    // number, 3 for a text changed by the refused store.
    const int outcome = test::runAsNobody([&] {
        setProjectIni(path);
        if (lookUpText("NoFile", "dflt", "Messages", kTable) != "Keine Datei")
            return 1;
        if (lingoError() != 0)
            return 2;
        put("deu", "Messages", "NoFile", "changed");
        if (lookUpText("NoFile", "dflt", "Messages", kTable) != "Keine Datei")
            return 3;
        return 0;
    });
    EXPECT_EQ(outcome, 0);
}

// --- The fall-back chain of languages, in both forms ------------------------------------------

// One chain case: the lines of section "Intl" (in WIN.INI, in the INI-form file or as records of
// the table form) and what a look-up of `key` for `userCode` answers in each form.
struct ChainCase {
    std::string name;
    // Lines without their section header. They are written below "[Intl]" for a settings file or
    // turned into records by putSettings.
    std::string intl;
    std::string key;
    int32_t userCode;
    std::string iniText;
    std::string tableText;  // settings in WIN.INI
    int32_t tableError;
    // Kept apart from tableText because a user without a chain record of his own gets the chain
    // for all users here, whereas a numbered entry missing from WIN.INI has no such fall-back.
    std::string recordsText;  // the table form's own settings records
    int32_t recordsError;
};

// Where the language setting and the chain are read: WIN.INI or the language file itself.
enum class SettingsIn { kWinIni, kLanguageFile };

struct ChainVariant {
    ChainCase chain;
    bool table;
    SettingsIn settings;
};

// GoogleTest finds this function by argument-dependent look-up and prints the case's name in a
// failure message instead of the bytes of the struct.
void PrintTo(const ChainVariant& variant, std::ostream* out) {
    *out << variant.chain.name;
}

// Texts in three languages: French, English and Canadian French.
const std::vector<std::tuple<std::string, std::string, int32_t, std::string>> kChainTexts = {
    {"fra", "NoFile", 0, "Pas de fichier"},     {"fra", "NoFile", 7, "Pas le sien"},
    {"enu", "NoFile", 0, "No file here"},       {"enu", "OnlyEnglish", 0, "English only"},
    {"frc", "Quebec", 0, "Texte de chez nous"},
};

// The language in force is tried first and the chain after it, from left to right. In " ENU ,
// ,frc,fra" the blank item is skipped, "ENU" becomes "enu" and "frc" is left out as it is already
// in force, so the order is frc, enu, fra and the English text wins over the French. The table
// form reports kRecordNotFound when a later language supplied the text.
const ChainCase kChainCases[] = {
    {"TwoLanguagesFindTheSecond", "sLanguage=frc\nsLanguageFallback=fra\n", "NoFile", 0,
     "Pas de fichier", "Pas de fichier", kRecordNotFound, "Pas de fichier", kRecordNotFound},
    {"ThreeLanguagesFindTheThird", "sLanguage=frc\nsLanguageFallback=fra,enu\n", "OnlyEnglish", 0,
     "English only", "English only", kRecordNotFound, "English only", kRecordNotFound},
    {"TheLanguageInForceComesFirst", "sLanguage=frc\nsLanguageFallback=fra,enu\n", "Quebec", 0,
     "Texte de chez nous", "Texte de chez nous", 0, "Texte de chez nous", 0},
    {"ALanguageMissingFromTheFileIsPassedOver", "sLanguage=frc\nsLanguageFallback=ita,enu\n",
     "NoFile", 0, "No file here", "No file here", kRecordNotFound, "No file here", kRecordNotFound},
    {"NoLanguageOfTheChainHoldsTheText", "sLanguage=frc\nsLanguageFallback=fra,enu\n", "Absent", 0,
     "dflt", "dflt", kOtherRecordError, "dflt", kOtherRecordError},
    {"ItemsTrimmedLoweredAndRepeatsLeftOut", "sLanguage=frc\nsLanguageFallback= ENU , ,frc,fra\n",
     "NoFile", 0, "No file here", "No file here", kRecordNotFound, "No file here", kRecordNotFound},
    {"TheUsersOwnChainAndTexts",
     "sLanguage=enu\n7sLanguage=frc\n7sLanguageFallback=fra\nsLanguageFallback=enu\n", "NoFile", 7,
     "Pas le sien", "Pas le sien", kRecordNotFound, "Pas le sien", kRecordNotFound},
    // A settings file has no fall-back from a user's numbered entry to the plain one; the table
    // form's user record falls back to the one for all users, as its language record does.
    {"AUserWithoutAChainOfHisOwn", "sLanguage=enu\n7sLanguage=frc\nsLanguageFallback=enu\n",
     "NoFile", 7, "dflt", "dflt", kOtherRecordError, "No file here", kRecordNotFound},
    // A blank language gives the default in the INI form, English in the table form.
    {"ABlankLanguageUsesNoChain", "sLanguageFallback=fra\n", "NoFile", 0, "dflt", "No file here", 0,
     "No file here", 0},
    {"WithoutAChainTheDefault", "sLanguage=frc\n", "NoFile", 0, "dflt", "dflt", kOtherRecordError,
     "dflt", kOtherRecordError},
};

class ChainLookupTest : public LookupTest, public ::testing::WithParamInterface<ChainVariant> {
  protected:
    // The settings lines as records of the table form: "7sLanguage=frc" is user 7's.
    static void putSettings(const std::string& lines) {
        // For "7sLanguage=frc" the equals sign is at 10 and one digit leads, so the user is 7, the
        // key is the 9 characters from position 1, "sLanguage", and the value is "frc". A line
        // without leading digits is stored for user 0. Each line must hold an equals sign.
        std::istringstream in(lines);
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t equals = line.find('=');
            std::size_t digits = 0;
            // The cast is needed because isdigit is undefined for negative char values. The loop
            // ends at the terminating NUL at the latest.
            while (std::isdigit(static_cast<unsigned char>(line[digits]))) {
                ++digits;
            }
            const int32_t user = digits == 0 ? 0 : std::stoi(line.substr(0, digits));
            put("", "Intl", line.substr(digits, equals - digits), line.substr(equals + 1), user);
        }
    }
};

TEST_P(ChainLookupTest, TriesEachLanguageOfTheChainBeforeTheDefault) {
    const ChainVariant& variant = GetParam();
    const ChainCase& c = variant.chain;
    const bool inFile = variant.settings == SettingsIn::kLanguageFile;
    // When the settings come from the language file, WIN.INI names German for both language and
    // chain. No text exists in German, so a look-up that read WIN.INI by mistake would give the
    // default.
    writeWinIni(inFile ? "[Intl]\nsLanguage=deu\nsLanguageFallback=deu\n" : "[Intl]\n" + c.intl);
    uint32_t options = inFile ? kProject : 0;
    if (variant.table) {
        options |= kTable;
        createTable();
        for (const auto& [language, key, user, text] : kChainTexts) {
            put(language, "Messages", key, text, user);
        }
        if (inFile) {
            putSettings(c.intl);
        }
    } else {
        // Texts are gathered by language first, so that all entries of one language end up in a
        // single section of the INI file.
        std::map<std::string, std::string> sections;
        for (const auto& [language, key, user, text] : kChainTexts) {
            // Writes the user code before the key, so French gets the lines "NoFile=Pas de
            // fichier" and "7NoFile=Pas le sien".
            sections[language] += (user == 0 ? "" : std::to_string(user)) + key + "=" + text + "\n";
        }
        std::string contents = inFile ? "[Intl]\n" + c.intl : "";
        for (const auto& [language, entries] : sections) {
            contents += "[" + language + "Messages]\n" + entries;
        }
        writeResource(contents);
    }
    // The INI form has one expected text for both places of the settings; the table form has one
    // for each, because its records fall back from the user to all users.
    const std::string& expected =
        !variant.table ? c.iniText : (inFile ? c.recordsText : c.tableText);
    EXPECT_EQ(lookUpText(c.key, "dflt", "Messages", options, 0, c.userCode), expected);
    // The INI form leaves the error at 0 even for a default, so only the table form tells by it
    // which way the text was found.
    EXPECT_EQ(lingoError(), !variant.table ? 0 : (inFile ? c.recordsError : c.tableError));
}

// Ten chain cases in two forms with two places for the settings make 40 tests.
std::vector<ChainVariant> chainVariants() {
    std::vector<ChainVariant> variants;
    for (const bool table : {false, true}) {
        for (const SettingsIn settings : {SettingsIn::kWinIni, SettingsIn::kLanguageFile}) {
            for (const ChainCase& chain : kChainCases) {
                variants.push_back({chain, table, settings});
            }
        }
    }
    return variants;
}

INSTANTIATE_TEST_SUITE_P(Forms, ChainLookupTest, ::testing::ValuesIn(chainVariants()),
                         [](const auto& variant) {
                             // The prefixes keep the names unique, since each chain case occurs
                             // four times in the list.
                             return std::string(variant.param.table ? "Table_" : "Ini_") +
                                    (variant.param.settings == SettingsIn::kWinIni ? "WinIni_"
                                                                                   : "File_") +
                                    variant.param.chain.name;
                         });

TEST_F(LookupTest, ATextFoundThroughTheChainKeepsTheLanguageInForceCurrent) {
    writeWinIni("[Intl]\nsLanguage=frc\nsLanguageFallback=fra\n");
    writeResource(
        "[fraX]\nK=Gr\x82"
        "e,b\n");
    // The OEM conversion and the item selection apply to a text found through the chain as well:
    // byte 0x82 becomes 0xE9, and item 1 ends at the comma.
    EXPECT_EQ(lookUpText("K", "dflt", "X", kOem, 1),
              "Gr\xE9"
              "e");
    // The text came from French, but the current language stays the one that was set, so the next
    // caller does not inherit a fall-back as his language.
    EXPECT_EQ(currentLanguage(), "frc");
    createTable();
    put("fra", "X", "K", "table");
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable), "table");
    EXPECT_EQ(currentLanguage(), "frc");
    EXPECT_EQ(lingoError(), kRecordNotFound);
}

// The chain a look-up read last is used again only while no settings file changed.
TEST_F(LookupTest, AChangedChainShowsAtTheNextLookUp) {
    writeWinIni("[Intl]\nsLanguage=frc\nsLanguageFallback=fra\n");
    writeResource("[fraX]\nK=fra\n[enuX]\nK=enu\n");
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "fra");
    writeWinIni("[Intl]\nsLanguage=frc\nsLanguageFallback=enu\n");
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "enu");
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0, 0, 3), "dflt") << "user 3 has no chain";
    // Only user 3 has a chain now. The look-up for user 3 comes first and the one without a user
    // second, so a remembered chain that ignored the user code would show as "fra" in the second.
    writeWinIni("[Intl]\nsLanguage=frc\n3sLanguage=frc\n3sLanguageFallback=fra\n");
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0, 0, 3), "fra");
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "dflt");
    createTable();
    put("enu", "X", "K", "table");
    // The same change is tried against the table form, which takes its language and chain from
    // WIN.INI when kProject is not given.
    writeWinIni("[Intl]\nsLanguage=frc\nsLanguageFallback=enu\n");
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable), "table");
    writeWinIni("[Intl]\nsLanguage=frc\nsLanguageFallback=deu\n");
    // The new chain names German, which has no record, so the English text found a moment ago must
    // no longer be reached.
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable), "dflt");
}

// WIN.INI of another system directory is another file: its chain, though both files stay parsed.
TEST_F(LookupTest, TheChainFollowsTheSystemDirectory) {
    writeWinIni("[Intl]\nsLanguage=frc\nsLanguageFallback=fra\n");
    writeResource("[fraX]\nK=fra\n[enuX]\nK=enu\n");
    const TempDir other;
    other.write("WIN.INI", "[Intl]\nsLanguage=frc\nsLanguageFallback=enu\n");
    // Copied into a string at once, because the pointer getenv returns need not stay valid when
    // the variable is changed below.
    const std::string own(std::getenv("WINDIR"));
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "fra");
    {
        // Holds only inside this block. When it ends, WINDIR names the fixture's directory again,
        // which the ASSERT below confirms before the last look-up relies on it.
        const ScopedEnv windir("WINDIR", other.path().string());
        EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "enu");
    }
    ASSERT_EQ(std::string(std::getenv("WINDIR")), own);
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "fra");
}

// Stores texts into the table-form file at `path` from another process, each call's records in
// one transaction; true when it stored them all.
bool storeInAnotherProcess(const std::string& path,
                           const std::vector<std::vector<ResourceRecord>>& commits) {
    const pid_t child = fork();
    if (child == 0) {
        // The child opens a table object of its own and keeps away from resourceTable(), because
        // an SQLite connection must not be used across a fork.
        ResourceTable table;
        bool stored = table.open(path) == OpenResult::kOpen;
        for (const std::vector<ResourceRecord>& records : commits) {
            // After the first failure the remaining commits are skipped by the short-circuit, and
            // the exit status reports it.
            stored = stored && table.storeAll(records);
        }
        _exit(stored ? 0 : 1);
    }
    int status = -1;
    // A child ended by a signal counts as failed too, since WIFEXITED is false for it.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The table form's chain reads the file afresh at every look-up: what another program stored
// between two look-ups shows at the second, in the language in force and in the chain.
TEST_F(LookupTest, AnotherProgramsTextsShowToTheChainAtTheNextLookUp) {
    writeWinIni("[Intl]\nsLanguage=frc\nsLanguageFallback=fra,enu\n");
    const std::string path = createTable();
    put("enu", "X", "K", "english");
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable), "english");
    EXPECT_EQ(lingoError(), kRecordNotFound);
    // The record is written as language, section, user code and key, then the short and the long
    // text. French comes before English in the chain, so it now wins, though still as a fall-back.
    ASSERT_TRUE(storeInAnotherProcess(path, {{{{"fra", "X", 0, "K"}, "francais", ""}}}));
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable), "francais");
    EXPECT_EQ(lingoError(), kRecordNotFound);
    // This record is in the language in force, so the chain is no longer needed and the error
    // drops to 0.
    ASSERT_TRUE(storeInAnotherProcess(path, {{{{"frc", "X", 0, "K"}, "quebec", ""}}}));
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable), "quebec");
    EXPECT_EQ(lingoError(), 0);
    EXPECT_EQ(lookUpText("Absent", "dflt", "X", kTable), "dflt");
    EXPECT_EQ(lingoError(), kOtherRecordError);
    EXPECT_TRUE(storeText("frc", "X", "Later", "stored", 0, kTable))
        << "a look-up leaves the file writable";
}

// While another program commits, again and again, a new chain together with texts that name it
// (generation n: the chain "fra" and "fra n" for odd n, "enu" and "enu n" for even n), every
// look-up answers the texts of one commit: never the chain of one and a text of another, never a
// generation older than the last answer's; and the last commit shows once the writer is done.
TEST_F(LookupTest, AChainLookUpReadsOneCommitOfAWriterAtWork) {
    // WIN.INI names a language without texts, so the answers can come only through the records,
    // which kProject selects.
    writeWinIni("[Intl]\nsLanguage=deu\n");
    const std::string path = createTable();
    // No text is stored in "frc", so each look-up has to go through the chain, the record that the
    // writer keeps changing.
    put("", "Intl", "sLanguage", "frc");
    put("", "Intl", "sLanguageFallback", "fra");
    put("fra", "X", "K", "fra 1");
    put("enu", "X", "K", "enu 1");
    constexpr int kLast = 60;
    std::vector<std::vector<ResourceRecord>> commits;
    // Generation 1 was stored by the puts above, so the commits start at 2. Each holds the chain
    // and both texts. Were the chain of commit 2 ("enu") read with the text of commit 3 ("enu 3"),
    // the odd number would call for "fra" and the check below would fail.
    for (int n = 2; n <= kLast; ++n) {
        const std::string language = n % 2 == 1 ? "fra" : "enu";
        commits.push_back({{{"", "Intl", 0, "sLanguageFallback"}, language, ""},
                           {{"fra", "X", 0, "K"}, "fra " + std::to_string(n), ""},
                           {{"enu", "X", 0, "K"}, "enu " + std::to_string(n), ""}});
    }
    // The writer gets a process of its own and waits there for the storing one, so that this
    // process is free to look up in the meantime.
    const pid_t writer = fork();
    if (writer == 0) {
        _exit(storeInAnotherProcess(path, commits) ? 0 : 1);
    }
    int last = 1;
    int status = -1;
    for (;;) {
        // Asked before the look-up and acted on after it, so the last round is sure to read after
        // the writer ended and must see generation 60.
        const bool done = waitpid(writer, &status, WNOHANG) == writer;
        const std::string text = lookUpText("K", "dflt", "X", kTable | kProject);
        const std::size_t blank = text.find(' ');
        // The default "dflt" holds no blank, so a look-up that failed while the writer was at work
        // ends the test here, before stoi would be given a text without a number.
        ASSERT_NE(blank, std::string::npos) << text;
        const int generation = std::stoi(text.substr(blank + 1));
        EXPECT_EQ(text.substr(0, blank), generation % 2 == 1 ? "fra" : "enu") << text;
        // Equal generations are allowed, since several look-ups may fall between two commits.
        EXPECT_GE(generation, last) << text;
        last = generation;
        if (done) {
            break;
        }
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(last, kLast);
}

// The two settings are resolved separately: the language record says "frc" and is used, while only
// the blank chain record is replaced by WIN.INI's entry. German from WIN.INI plays no part.
TEST_F(LookupTest, ABlankChainRecordTakesTheChainOfWinIni) {
    writeWinIni("[Intl]\nsLanguage=deu\nsLanguageFallback=enu\n");
    createTable();
    put("", "Intl", "sLanguage", "frc");
    put("", "Intl", "sLanguageFallback", "");
    put("enu", "X", "K", "english");
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable | kProject), "english");
    EXPECT_EQ(currentLanguage(), "frc");
}

TEST_F(LookupTest, AChainOfMoreThanSixteenLanguagesIsCutThere) {
    std::string chain;
    // Builds 17 codes, "aaa" to "qqq", each followed by a comma.
    for (char letter = 'a'; letter <= 'q'; ++letter) {
        chain += std::string(3, letter) + ",";
    }
    // The language in force is left out before the count, so 17 codes without "bbb" make exactly
    // 16 and "qqq" still belongs to the chain.
    EXPECT_EQ(fallbackLanguages(chain, "bbb"),
              (std::vector<std::string>{"aaa", "ccc", "ddd", "eee", "fff", "ggg", "hhh", "iii",
                                        "jjj", "kkk", "lll", "mmm", "nnn", "ooo", "ppp", "qqq"}));
    chain += "rrr";
    // With "zzz" in force nothing is left out, so the sixteenth place is "ppp" and "qqq" is cut
    // off. Its text must not be found, while the one under "pppX" must.
    writeWinIni("[Intl]\nsLanguage=zzz\nsLanguageFallback=" + chain + "\n");
    writeResource("[qqqX]\nK=too far\n[pppX]\nL=sixteenth\n");
    EXPECT_EQ(lookUpText("K", "dflt", "X", 0), "dflt");
    EXPECT_EQ(lookUpText("L", "dflt", "X", 0), "sixteenth");
}

// The log of looked-up texts names the language each text was found in, empty for a default;
// each section, key and language once. The look-ups run in a process of their own, which reads
// LINGO_TEXT_LOG when it first logs: this test run again from its start, which finds the log's
// name already set and keeps it.
TEST_F(LookupTest, TheTextLogNamesTheLanguageEachTextWasFoundIn) {
    // In this style GoogleTest starts the test program again for the EXPECT_EXIT statement instead
    // of only forking, which gives the child a process that has not logged yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* inherited = std::getenv("LINGO_TEXT_LOG");
    // The child's fixture makes another directory. Were the name built from it, the child would
    // write its log there and the parent would read a file that was never written.
    const std::string log = inherited != nullptr ? inherited : dir().file("texts.log");
    writeWinIni("[Intl]\nsLanguage=frc\nsLanguageFallback=fra,enu\n");
    writeResource("[frcX]\nA=a\n[fraX]\nB=b\n[enuX]\nC=c\n");
    // Set before EXPECT_EXIT, so that the new process inherits it through its environment.
    const ScopedEnv logging("LINGO_TEXT_LOG", log);
    EXPECT_EXIT(
        {
            for (const char* key : {"A", "B", "C", "D", "B"}) {
                lookUpText(key, "dflt", "X", 0);
            }
            createTable();
            put("enu", "Y", "T", "table text");
            lookUpText("T", "dflt", "Y", kTable);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Six look-ups leave five lines: the second "B" adds none. "D" was found in no language and
    // ends with an empty field, and "T" from the table form is logged just like the INI texts.
    EXPECT_EQ(TempDir::read(log), "X\tA\tfrc\nX\tB\tfra\nX\tC\tenu\nX\tD\t\nY\tT\tenu\n");
}

// --- Store in the table form: the boundary between the short and the long field ---------------

struct StoreCase {
    // Length of the text before three blanks are added; the blanks must not count when the field
    // is chosen.
    std::size_t length;
    bool inShortField;
    std::size_t storedLength;
};

class StoreBoundaryTest : public LookupTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreBoundaryTest, ChoosesField) {
    createTable();
    // Puts a text into the short field first, so that storing a long one has to empty that field
    // and not merely fill the other.
    put("enu", "X", "K", "old short text");
    const std::string text(GetParam().length, 't');
    // The language in capitals must hit the record stored as "enu". With 59 characters and 3
    // blanks the text is 62 long but still belongs in the short field.
    put("ENU", "X", "K", text + "   ");
    ResourceRecord record;
    ASSERT_EQ(resourceTable().fetch({"enu", "X", 0, "K"}, record), FetchResult::kFound);
    const std::string stored(GetParam().storedLength, 't');
    EXPECT_EQ(record.shortText, GetParam().inShortField ? stored : "");
    EXPECT_EQ(record.longText, GetParam().inShortField ? "" : stored);
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable), stored);
    // One record shows that the second store replaced the first instead of adding another beside
    // it.
    EXPECT_EQ(resourceTable().allRecords().size(), 1U);
}

// 59 and 60 lie on either side of the boundary between the fields, 240 is the longest text kept
// whole, and 300 shows the cut to 240.
INSTANTIATE_TEST_SUITE_P(Cases, StoreBoundaryTest,
                         ::testing::Values(StoreCase{1, true, 1}, StoreCase{59, true, 59},
                                           StoreCase{60, false, 60}, StoreCase{240, false, 240},
                                           StoreCase{300, false, 240}));

// The opposite direction to StoreBoundaryTest: the old text lies in the long field and must not
// come back once a short one is stored.
TEST_F(LookupTest, ShortTextReplacesLongText) {
    createTable();
    put("enu", "X", "K", std::string(100, 'l'));
    put("enu", "X", "K", "short");
    EXPECT_EQ(lookUpText("K", "dflt", "X", kTable), "short");
}

// The table form keeps the user code in its own field, so the key stays "sLanguage" and is not
// stored as "12sLanguage". The blank language is kept blank and not replaced by a default.
TEST_F(LookupTest, StoreWithUserCodeAndBlankLanguage) {
    createTable();
    storeText("", "Intl", "sLanguage", "deu", 12, kTable);
    ResourceRecord record;
    ASSERT_EQ(resourceTable().fetch({"", "Intl", 12, "sLanguage"}, record), FetchResult::kFound);
    EXPECT_EQ(record.shortText, "deu");
}

// --- The key check and the rebuild ------------------------------------------------------------

void execute(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    // A failed ASSERT leaves only this function; the caller goes on with its next statement.
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message ? message : "");
    sqlite3_free(message);
}

int64_t queryNumber(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    // Returned when the query yields no row. damageKey relies on it: a missing index gives -1 and
    // fails its check for a root page above 0.
    int64_t value = -1;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
}

std::string queryText(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    std::string value;
    // Only the first row is read, so of several lines reported by an integrity check the caller
    // sees the first one.
    if (sqlite3_step(statement) == SQLITE_ROW) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
}

// Points the key's index at an empty index tree, so that the key no longer finds the records
// it should: the damage an interrupted write leaves in a table without a journal.
void damageKey(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The new table has no rows, so its index is a well-formed but empty tree. Pointed at it, the
    // key finds nothing and reports no error.
    execute(db, "CREATE TABLE spare(a); CREATE INDEX spare_index ON spare(a)");
    const std::string index = "records.K_IRF";
    const int64_t keyRoot =
        queryNumber(db, "SELECT rootpage FROM sqlite_master WHERE name = '" + index + "'");
    const int64_t spareRoot =
        queryNumber(db, "SELECT rootpage FROM sqlite_master WHERE name = 'spare_index'");
    ASSERT_GT(keyRoot, 0);
    ASSERT_GT(spareRoot, 0);
    // Read before the change and raised by one after it, so that connections already open see a
    // new schema version and load the exchanged root pages instead of working on with the old
    // ones.
    const int64_t version = queryNumber(db, "PRAGMA schema_version");
    // SQLite refuses an UPDATE of sqlite_master unless this is switched on.
    execute(db, "PRAGMA writable_schema = ON");
    execute(db, "UPDATE sqlite_master SET rootpage = " + std::to_string(spareRoot) +
                    " WHERE name = '" + index + "'");
    // The two root pages are exchanged, not just one overwritten, so that each tree still belongs
    // to an index and no page is left without an owner.
    execute(db, "UPDATE sqlite_master SET rootpage = " + std::to_string(keyRoot) +
                    " WHERE name = 'spare_index'");
    execute(db, "PRAGMA schema_version = " + std::to_string(version + 1));
    execute(db, "PRAGMA writable_schema = OFF");
    sqlite3_close(db);
}

std::string integrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    // Opened read-only, so that looking at the file cannot change what the test goes on to check.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string result = queryText(db, "PRAGMA integrity_check");
    sqlite3_close(db);
    return result;
}

class RebuildTest : public LookupTest {
  protected:
    // Leaves 22 records: K0 to K19, one long text and a second K3 for user 3. Together they cover
    // both text fields and the user code, all of which a rebuild has to carry over.
    std::string createDamagedTable() {
        const std::string path = createTable();
        for (int i = 0; i < 20; ++i) {
            put("enu", "X", "K" + std::to_string(i), "text " + std::to_string(i));
        }
        put("enu", "X", "Long", std::string(200, 'L'));
        put("enu", "X", "K3", "text for user 3", 3);
        // Shows that the key worked before the damage. The look-up also leaves the table open in
        // this process, so the damage happens underneath an open file.
        EXPECT_EQ(lookUpText("K7", "dflt", "X", kTable), "text 7");
        damageKey(path);
        return path;
    }
};

TEST_F(RebuildTest, DamagedKeyIsDetectedAndRebuilt) {
    const std::string path = createDamagedTable();
    // Makes sure that the damage took effect, as the test would otherwise pass without a rebuild.
    ASSERT_NE(integrityOf(path), "ok");
    const runtime::ScopedUiScript script(std::vector<runtime::UiScriptStep>{});
    EXPECT_EQ(lookUpText("K7", "dflt", "X", kTable), "text 7");
    // The text was found, but only at the second attempt after the rebuild, and the error number
    // says so. Later look-ups that find their record at once give 0 again.
    EXPECT_EQ(lingoError(), kRecordNotFound);
    EXPECT_EQ(integrityOf(path), "ok");
    // The rebuild shows itself to the user in a progress window, which is looked for among the
    // recorded entries by its kind and title.
    bool shown = false;
    for (const runtime::UiRecordEntry& entry : runtime::uiRecord()) {
        shown = shown || (entry.kind == "progress" && entry.detail("title") == kRebuildTitle);
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(lookUpText("Long", "dflt", "X", kTable), std::string(200, 'L'));
    EXPECT_EQ(lingoError(), 0);
    EXPECT_EQ(lookUpText("K3", "dflt", "X", kTable, 0, 3), "text for user 3");
    // Counts all records, so that none was lost and none copied twice.
    EXPECT_EQ(resourceTable().allRecords().size(), 22U);
    for (const auto& entry : std::filesystem::directory_iterator(dir().path())) {
        // rfind with position 0 matches only at the start of the name, so npos means that no
        // temporary file was left behind.
        EXPECT_EQ(entry.path().filename().string().rfind("_Tmp", 0), std::string::npos);
    }
}

// The key check that a missing text made found the key sound, and is not made again while the
// file stays as it is; a program that damages the key afterwards changes the file, and the next
// missing text finds the damage.
TEST_F(RebuildTest, AKeyDamagedAfterACheckFoundItSoundIsFoundAtTheNextMiss) {
    const std::string path = createTable();
    for (int i = 0; i < 20; ++i) {
        put("enu", "X", "K" + std::to_string(i), "text " + std::to_string(i));
    }
    EXPECT_EQ(lookUpText("Absent", "dflt", "X", kTable), "dflt");
    // The second miss meets an unchanged file and can rely on the result of the first check.
    EXPECT_EQ(lookUpText("Absent", "dflt", "X", kTable), "dflt");
    EXPECT_EQ(integrityOf(path), "ok");
    damageKey(path);
    // Confirms that the file is really damaged before the look-up that has to notice it, as the
    // checks before were all passed.
    ASSERT_NE(integrityOf(path), "ok");
    const runtime::ScopedUiScript script(std::vector<runtime::UiScriptStep>{});
    EXPECT_EQ(lookUpText("K7", "dflt", "X", kTable), "text 7");
    EXPECT_EQ(lingoError(), kRecordNotFound);
    EXPECT_EQ(integrityOf(path), "ok");
}

// A large file (the driver's open checks only samples of it) whose key has a damaged page in the
// middle: the look-up that reaches it rebuilds the file, and finds its text in the new one.
TEST_F(RebuildTest, AKeyPageFoundDamagedByALookUpIsRebuilt) {
    const std::string path = createTable();
    std::vector<ResourceRecord> records;
    for (int i = 0; i < 3000; ++i) {
        char key[8];
        // The number is padded to five digits, so the keys sort in the order of their numbers and
        // neighbours share a page of the index. "K" with five digits and the NUL needs 7 of the 8
        // bytes.
        std::snprintf(key, sizeof key, "K%05d", i);
        records.push_back({{"enu", "X", 0, key}, std::string("text ") + key, ""});
    }
    ASSERT_EQ(resourceTable().open(path), OpenResult::kOpen);
    // Stores the 3000 records in one call instead of one put for each.
    ASSERT_TRUE(resourceTable().storeAll(records));
    // Closed so that the page is damaged with no handle on the file here, and the next look-up
    // opens it afresh.
    resourceTable().close();
    const std::vector<std::string> keys =
        warden::test::damageLeafInTheMiddle(path, "records.K_IRF", "K0", 6);
    ASSERT_FALSE(keys.empty());
    // A key from the middle of the damaged page, away from its edges.
    const std::string& key = keys[keys.size() / 2];
    // The first key lies on another page, so this look-up succeeds and shows that opening the file
    // did not yet find the damage.
    EXPECT_EQ(lookUpText("K00000", "dflt", "X", kTable), "text K00000");
    const runtime::ScopedUiScript script(std::vector<runtime::UiScriptStep>{});
    EXPECT_EQ(lookUpText(key, "dflt", "X", kTable), "text " + key);
    // The first look-up reports that the text was found only after the rebuild; the same key asked
    // again must be found directly, with error 0.
    EXPECT_EQ(lingoError(), kRecordNotFound);
    EXPECT_EQ(integrityOf(path), "ok");
    EXPECT_EQ(lookUpText(key, "dflt", "X", kTable), "text " + key);
    EXPECT_EQ(lingoError(), 0);
    EXPECT_EQ(resourceTable().allRecords().size(), 3000U);
}

// The rebuilt file is open to exactly whom the old one was: the same mode, whatever the umask,
// and the same group.
TEST_F(RebuildTest, TheRebuiltFileKeepsTheModeAndGroupOfTheOldOne) {
    const std::string path = createDamagedTable();
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
    // Root may give the file any group and takes one that is not its own, so a new file would not
    // get it by chance. Another user can only choose a group he belongs to.
    const gid_t group = geteuid() == 0 ? 65534 : getegid();
    // The owner -1 tells chown to leave the owner as it is.
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    const ino_t before = [&] {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_ino;
    }();
    // Under this umask a file created with mode 0660 would end up as 0640, so the full 0660
    // afterwards shows that the mode was set explicitly.
    const mode_t previous = umask(022);
    const runtime::ScopedUiScript script(std::vector<runtime::UiScriptStep>{});
    EXPECT_EQ(lookUpText("K7", "dflt", "X", kTable), "text 7");
    // The umask belongs to the whole process and has to be put back for the tests that follow.
    umask(previous);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // A new inode number proves that the file was replaced; mending it in place would keep its
    // mode and group without any work.
    EXPECT_NE(status.st_ino, before) << "the file was rebuilt";
    EXPECT_EQ(status.st_mode & 07777, 0660u);
    EXPECT_EQ(status.st_gid, group);
}

// A rebuild by a user outside the file's group cannot give the new file that group; the group's
// rights then go to no one new (here the rebuilder's own group would read a 0640 file).
TEST_F(RebuildTest, ARebuildOutsideTheGroupOpensTheFileToNoOtherGroup) {
    if (!test::canActAsNobody())
        GTEST_SKIP() << "needs root, to rebuild as a user outside the file's group";
    const std::string path = createDamagedTable();
    // This process lets go of the file: one that another program holds open is never replaced.
    resourceTable().close();
    // The other user has to create the new file in this directory and put it in the place of the
    // old one, which needs write access to the directory.
    ASSERT_EQ(chmod(dir().path().c_str(), 0777), 0);
    ASSERT_EQ(chown(path.c_str(), 65534, 0), 0);  // nobody's file of root's group
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const ino_t before = [&] {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_ino;
    }();
    // Returns 1 when the text was not found and 2 when the explicit rebuild failed, so the parent
    // can tell them apart.
    const int outcome = test::runAsNobody([&] {
        const runtime::ScopedUiScript script(std::vector<runtime::UiScriptStep>{});
        if (lookUpText("K7", "dflt", "X", kTable) != "text 7")
            return 1;
        return resourceTable().rebuild() ? 0 : 2;  // the file opened here, rebuilt as nobody
    });
    EXPECT_EQ(outcome, 0);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_NE(status.st_ino, before) << "the file was rebuilt";
    EXPECT_NE(status.st_gid, 0u);
    // The old mode 0640 let the group read. As the group could not be kept, its rights are dropped
    // and 0600 remains for the owner.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// With every temporary name taken the rebuild fails: the resource file stays where it was with

// The inode number of a file, which changes when the file is replaced.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_ino;
}

// all its records, and reopening it lets the driver mend its key, so the look-up still succeeds.
TEST_F(RebuildTest, FailedRebuildLeavesTheFileIntact) {
    const std::string path = createDamagedTable();
    // Takes the names _Tmp1 to _Tmp100, so that the rebuild finds none free for its new file.
    for (int i = 1; i <= 100; ++i) {
        dir().write("_Tmp" + std::to_string(i), "taken");
    }
    const auto before = inodeOf(path);
    const runtime::ScopedUiScript script(std::vector<runtime::UiScriptStep>{});
    EXPECT_EQ(lookUpText("K7", "dflt", "X", kTable), "text 7");
    EXPECT_EQ(lingoError(), kRecordNotFound);
    // The same inode shows that the old file was never moved away or replaced during the failed
    // attempt.
    EXPECT_EQ(inodeOf(path), before);
    EXPECT_EQ(resourceTable().allRecords().size(), 22U);
    // The first complaint now concerns spare_index, the index that damageKey made itself and that
    // still has the exchanged root page. The key K_IRF was mended, so it is not the one named.
    EXPECT_EQ(integrityOf(path).rfind("wrong # of entries in index spare_index", 0), 0U);
    // The files standing in the way belong to someone else and must be neither overwritten nor
    // removed.
    for (int i = 1; i <= 100; ++i) {
        EXPECT_EQ(TempDir::read(dir().file("_Tmp" + std::to_string(i))), "taken");
    }
}

// While another holder has the resource file open for writing, the file is not replaced (the
// holder would go on writing to a file that nobody else reads): it stays in place, the driver
// mends its key where it lies, and the holder's writes show in the look-ups.
TEST_F(RebuildTest, FileOpenElsewhereIsNotReplaced) {
    const std::string path = createTable();
    for (int i = 0; i < 20; ++i) {
        put("enu", "X", "K" + std::to_string(i), "text " + std::to_string(i));
    }
    EXPECT_EQ(lookUpText("K7", "dflt", "X", kTable), "text 7");
    // A second table object on the same file stands for the other holder. It stays open until the
    // end of the test, through the damage and the look-up that finds it.
    tables::Table other(resourceDefinition(), path);
    ASSERT_EQ(other.open(tables::OpenMode::Shared), 0);
    damageKey(path);
    const auto before = inodeOf(path);
    const runtime::ScopedUiScript script(std::vector<runtime::UiScriptStep>{});
    EXPECT_EQ(lookUpText("K7", "dflt", "X", kTable), "text 7");
    EXPECT_EQ(lingoError(), kRecordNotFound);
    // An unchanged inode means that the holder and the look-ups still work on one and the same
    // file.
    EXPECT_EQ(inodeOf(path), before);
    // Clearing first leaves the user code at none, so the new record counts for all users and the
    // look-up without a user finds it.
    other.record().clear();
    other.record().setText("LANGUAGE", "enu");
    other.record().setText("FILESECTION", "X");
    other.record().setText("VARIABLE", "Added");
    other.record().setText("SHORTVARIABLE", "added elsewhere");
    ASSERT_EQ(other.add(), 0);
    // Goes through this process's own table, so it proves both that the mended key takes new
    // entries and that both sides see the same file.
    EXPECT_EQ(lookUpText("Added", "dflt", "X", kTable), "added elsewhere");
    for (const auto& entry : std::filesystem::directory_iterator(dir().path())) {
        EXPECT_EQ(entry.path().filename().string().rfind("_Tmp", 0), std::string::npos);
    }
}

// A missing text leads to a check of the key, but a sound key must not lead to a rebuild. The
// empty record shows that no progress window appeared.
TEST_F(RebuildTest, SoundKeyIsNotRebuilt) {
    createTable();
    put("enu", "X", "A", "a");
    put("enu", "X", "B", "b");
    const runtime::ScopedUiScript script(std::vector<runtime::UiScriptStep>{});
    EXPECT_EQ(lookUpText("Absent", "dflt", "X", kTable), "dflt");
    EXPECT_EQ(lingoError(), kOtherRecordError);
    EXPECT_TRUE(runtime::uiRecord().empty());
}

}  // namespace
}  // namespace warden::lingo
