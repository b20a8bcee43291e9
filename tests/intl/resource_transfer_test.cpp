// lingo-irf's transfers: an INI-form file into a table-form file and back, with user codes, the
// settings of the sections "Intl" and "Day Names", long texts, texts in each code page, files in
// the wrong code page, sections that are no language's and entries the INI form cannot hold.
#include "intl/tool/resource_transfer.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/settings/profile.h"
#include "tests/support/hostile_files.h"
#include "tests/support/temp_dir.h"

namespace warden::lingo::tool {
namespace {

using test::TempDir;

// A round trip: an INI-form file is imported into a new table file, the table is listed, and then
// it is exported again. The export is not byte for byte the input: section names come back in
// their settled case ("[day names]" as "[Day Names]", "[ENUMessages]" as "[enuMessages]"), a blank
// line parts the sections, and the section that was skipped is gone.
TEST(ResourceTransferTest, ImportsAndExportsBothWays) {
    const TempDir dir;
    // The digits before a key are a user code: "12NoFile" becomes user 12 and key "NoFile". A
    // leading zero is no code, so "0Key" stays a whole key of user 0, and the bare "1" under the
    // day names is itself the key. The literal is broken after \xE1 because a hex escape takes in
    // every hex digit that follows, and "e" is one.
    const std::string ini =
        dir.write("lang.ini",
                  "[Intl]\nsLanguage=enu\n12sLanguage=deu\n[day names]\n1=Dimanche\n"
                  "[ENUMessages]\nNoFile=No file\n"
                  "12NoFile=Yours\n0Key=zero\n[deuMessages]\nLong=" +
                      std::string(100, 'l') +
                      "\nOem=Gr\x81\xE1"
                      "e\n[en]\nK=v\n");
    const std::string table = dir.file("Lang.irf");
    // The table must exist before anything is stored, since storeRecords reports an absent file as
    // a failure and does not create it.
    ASSERT_EQ(createResourceFile(table), 0);
    TransferReport imported;
    // One report goes through both steps: reading adds the sections it skips, and storing adds the
    // count. The read is an argument, so it has finished before the store begins.
    storeRecords(table, readIniForm(ini, Encoding::kCp850, imported), imported);
    EXPECT_FALSE(imported.failed()) << imported.failure;
    // Two settings, one day name and five texts make 8. The only skip is "[en]", too short to hold
    // a three-letter code and a section name.
    EXPECT_EQ(imported.stored, 8);
    ASSERT_EQ(imported.skipped.size(), 1U);

    std::ostringstream listing;
    TransferReport listed;
    listRecords(table, listing, listed, "windows-1252");
    // The columns are language, section, user code, key and text. Settings belong to no language,
    // so their lines start with a tab. The code page 850 bytes 81 E1 were turned into FC DF on
    // import, which shows that the table holds code page 1252.
    EXPECT_EQ(listing.str(),
              "\tIntl\t0\tsLanguage\tenu\n\tIntl\t12\tsLanguage\tdeu\n"
              "\tDay Names\t0\t1\tDimanche\n"
              "enu\tMessages\t0\tNoFile\tNo file\nenu\tMessages\t12\tNoFile\tYours\n"
              "enu\tMessages\t0\t0Key\tzero\ndeu\tMessages\t0\tLong\t" +
                  std::string(100, 'l') +
                  "\ndeu\tMessages\t0\tOem\tGr\xFC\xDF"
                  "e\n");

    TransferReport exported;
    EXPECT_EQ(writeIniForm(table, Encoding::kCp850, exported),
              "[Intl]\nsLanguage=enu\n12sLanguage=deu\n\n[Day Names]\n1=Dimanche\n\n"
              "[enuMessages]\nNoFile=No file\n"
              "12NoFile=Yours\n0Key=zero\n\n[deuMessages]\nLong=" +
                  std::string(100, 'l') +
                  "\nOem=Gr\x81\xE1"
                  "e\n");
    EXPECT_TRUE(exported.skipped.empty());
}

// What an import reads from one line of texts in each encoding it may be told, and what it refuses
// (naming the line) before it stores anything.
TEST(ResourceTransferTest, ReadsEachEncodingAndRefusesTheWrongOne) {
    struct Case {
        std::string name;
        std::optional<Encoding> encoding;
        std::string line;  // the second line of the file, after "[enuMessages]"
        std::string text;  // the text stored, in code page 1252; empty when refused
        std::string why;   // the start of the failure after the file's name
    };
    // With no encoding named, the bytes decide. A lone E9 cannot be UTF-8 and is taken as code
    // page 1252, while C3 A9 is a well-formed sequence and is refused. Naming code page 1252
    // overrides that check, so in the last case the same two bytes are stored as two characters.
    // In the U+0141 case, C5 81 gives 5 * 64 + 1 = 321, which is 0x141; the failure names just the
    // first character that does not fit.
    const std::vector<Case> cases = {
        {"plain ASCII, no encoding", std::nullopt, "K=Plain", "Plain", ""},
        {"code page 1252, no encoding", std::nullopt, "K=Caf\xE9 \x80", "Caf\xE9 \x80", ""},
        {"UTF-8, no encoding", std::nullopt, "K=Caf\xC3\xA9", "",
         "line 2 holds UTF-8 (a multi-byte sequence), which would be stored garbled: name the "
         "file's code page with --encoding utf-8, cp850 or cp1252"},
        {"UTF-8 said to be UTF-8", Encoding::kUtf8,
         "K=Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D", "Caf\xE9 \x80 \x93x\x94", ""},
        {"code page 1252 said to be UTF-8", Encoding::kUtf8, "K=Caf\xE9", "",
         "line 2 holds bytes that are not UTF-8"},
        {"UTF-8 beyond code page 1252", Encoding::kUtf8,
         "K=\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "", "line 2 holds U+0141, which code page 1252 lacks"},
        {"code page 850 said to be so", Encoding::kCp850,
         "K=Gr\x81\xE1"
         "e",
         "Gr\xFC\xDF"
         "e",
         ""},
        {"UTF-8 bytes said to be code page 1252", Encoding::kCp1252, "K=\xC3\xA9", "\xC3\xA9", ""},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string ini = dir.write("texts.ini", "[enuMessages]\n" + c.line + "\n");
        TransferReport report;
        const std::vector<ResourceRecord> records = readIniForm(ini, c.encoding, report);
        // An empty text marks a case that must be refused, so this table cannot express a line
        // whose stored text is truly empty.
        if (c.text.empty()) {
            EXPECT_EQ(report.failure, ini + ": " + c.why) << c.name;
            // A refusal is all or nothing: the caller gets no records, so nothing from a misread
            // file can reach the table.
            EXPECT_TRUE(records.empty()) << c.name;
        } else {
            EXPECT_FALSE(report.failed()) << c.name << ": " << report.failure;
            ASSERT_EQ(records.size(), 1U) << c.name;
            EXPECT_EQ(records[0].text(), c.text) << c.name;
        }
    }
}

TEST(ResourceTransferTest, AUtf8FileMayStartWithAByteOrderMark) {
    const TempDir dir;
    // The mark's three bytes stand before the "[" of the first header. That the section still
    // comes out as "Messages" shows they were dropped before the header was parsed.
    const std::string ini = dir.write("texts.ini", "\xEF\xBB\xBF[enuMessages]\nK=\xC3\xBC\n");
    TransferReport report;
    const std::vector<ResourceRecord> records = readIniForm(ini, Encoding::kUtf8, report);
    EXPECT_FALSE(report.failed()) << report.failure;
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].key.section, "Messages");
    EXPECT_EQ(records[0].text(), "\xFC");
}

// A section is a language's when [Intl] names its code (for anybody or for a user, in sLanguage
// or sLanguageFallback) or when what follows the code is a section of the libraries or of a
// named language; any other is left out, named.
TEST(ResourceTransferTest, SectionsOfNoLanguageAreLeftOutWithTheReason) {
    const TempDir dir;
    // "esp" is named for anybody and "frc" in user 12's fallback list, so both may have sections
    // of any name. "xyz" is named nowhere, but "MyHost" is also a section of "esp" and "Messages"
    // is one of the libraries', so both of its sections are kept. "abcThing" meets neither test.
    const std::string ini = dir.write("texts.ini",
                                      "[Intl]\nsLanguage=esp\n12sLanguageFallback=frc, deu\n"
                                      "[Messages]\nK=1\n[espMyHost]\nK=2\n[frcOther]\nK=3\n"
                                      "[xyzMyHost]\nK=4\n[xyzMessages]\nK=5\n[abcThing]\nK=6\n");
    TransferReport report;
    const std::vector<ResourceRecord> records = readIniForm(ini, std::nullopt, report);
    EXPECT_FALSE(report.failed()) << report.failure;
    std::vector<std::string> kept;
    for (const ResourceRecord& record : records) {
        kept.push_back(record.key.language + "|" + record.key.section + "|" + record.text());
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"|Intl|esp", "|Intl|frc, deu", "esp|MyHost|2",
                                              "frc|Other|3", "xyz|MyHost|4", "xyz|Messages|5"}));
    // The first three letters are always tried as the code, so "[Messages]" is split into "mes"
    // and "sages". Skipped sections are not a failure: the remaining records are still returned.
    EXPECT_EQ(report.skipped,
              (std::vector<std::string>{
                  "[Messages]: not a language code and a section: \"mes\" is no language that "
                  "[Intl] names, and \"sages\" no section of the file or of the libraries",
                  "[abcThing]: not a language code and a section: \"abc\" is no language that "
                  "[Intl] names, and \"Thing\" no section of the file or of the libraries"}));
}

// Texts the table form holds in code page 1252 go out in the code page asked for; what code page
// 850 cannot hold is named.
TEST(ResourceTransferTest, ExportsInEachEncodingAndNamesWhatCodePage850Lacks) {
    const TempDir dir;
    const std::string table = dir.file("texts.irf");
    ASSERT_EQ(createResourceFile(table), 0);
    TransferReport imported;
    // The curly quotes (93, 94) and the euro sign (80) exist in code page 1252 but not in code
    // page 850, while the letters FC DF exist in both. One text thus covers both outcomes.
    storeRecords(table,
                 readIniForm(dir.write("texts.ini", "[enuMessages]\nK=\x93Gr\xFC\xDF\x94 \x80\n"),
                             Encoding::kCp1252, imported),
                 imported);
    ASSERT_FALSE(imported.failed()) << imported.failure;

    TransferReport asAnsi;
    EXPECT_EQ(writeIniForm(table, Encoding::kCp1252, asAnsi),
              "[enuMessages]\nK=\x93Gr\xFC\xDF\x94 \x80\n");
    EXPECT_TRUE(asAnsi.warnings.empty());
    TransferReport asUtf8;
    EXPECT_EQ(writeIniForm(table, Encoding::kUtf8, asUtf8),
              "[enuMessages]\nK=\xE2\x80\x9CGr\xC3\xBC\xC3\x9F\xE2\x80\x9D \xE2\x82\xAC\n");
    EXPECT_TRUE(asUtf8.warnings.empty());
    TransferReport asOem;
    const std::string oem = writeIniForm(table, Encoding::kCp850, asOem);
    EXPECT_NE(oem.find("Gr\x81\xE1"), std::string::npos) << oem;
    // The lost characters of one entry are gathered into a single warning. The entry is still
    // written and counted, so a warning does not mean that a text was left out.
    EXPECT_EQ(asOem.warnings,
              (std::vector<std::string>{"[enuMessages] K: code page 850 lacks U+201C U+201D "
                                        "U+20AC, written as the nearest letter or \"?\""}));
    EXPECT_EQ(asOem.stored, 1);
}

TEST(ResourceTransferTest, ListsInTheTerminalsCodeSet) {
    const TempDir dir;
    const std::string table = dir.file("texts.irf");
    ASSERT_EQ(createResourceFile(table), 0);
    TransferReport imported;
    storeRecords(table,
                 readIniForm(dir.write("texts.ini",
                                       "[deuMessages]\nK=Gr\xFC\xDF"
                                       "e \x80\n"),
                             Encoding::kCp1252, imported),
                 imported);
    ASSERT_FALSE(imported.failed()) << imported.failure;
    // The euro sign is E2 82 AC in UTF-8 and A4 in ISO-8859-15. US-ASCII has none of the three
    // special characters, and each becomes one "?", so the line keeps its length.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"UTF-8",
         "deu\tMessages\t0\tK\tGr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC\n"},
        {"ISO-8859-15",
         "deu\tMessages\t0\tK\tGr\xFC\xDF"
         "e \xA4\n"},
        {"US-ASCII", "deu\tMessages\t0\tK\tGr??e ?\n"},
    };
    for (const auto& [codeSet, expected] : cases) {
        std::ostringstream listing;
        TransferReport listed;
        listRecords(table, listing, listed, codeSet);
        EXPECT_EQ(listing.str(), expected) << codeSet;
    }
}

TEST(ResourceTransferTest, TheTerminalsCodeSetComesFromTheEnvironment) {
    struct Case {
        std::string lcAll, lcCtype, lang, codeSet;
    };
    // The first variable that is not empty decides, in the order LC_ALL, LC_CTYPE, LANG. A locale
    // without a code set, such as "C", means US-ASCII and does not pass the choice on to LANG. A
    // modifier such as "@euro" is cut off.
    const std::vector<Case> cases = {
        {"de_DE.UTF-8", "", "fr_FR.ISO-8859-1", "UTF-8"},
        {"", "fr_FR.ISO-8859-1", "de_DE.UTF-8", "ISO-8859-1"},
        {"", "", "de_DE.UTF-8@euro", "UTF-8"},
        {"C", "", "de_DE.UTF-8", "US-ASCII"},
        {"", "", "POSIX", "US-ASCII"},
        {"", "", "", "US-ASCII"},
    };
    for (const Case& c : cases) {
        // All three are set on every turn; otherwise an LC_ALL from the machine that runs the
        // tests could override the case.
        const test::ScopedEnv lcAll("LC_ALL", c.lcAll);
        const test::ScopedEnv lcCtype("LC_CTYPE", c.lcCtype);
        const test::ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(terminalCodeSet(), c.codeSet) << c.lcAll << "|" << c.lcCtype << "|" << c.lang;
    }
}

// Each way a table-form file cannot be used says why, naming the file.
TEST(ResourceTransferTest, ATableFileThatCannotBeUsedSaysWhy) {
    const TempDir dir;
    const std::string ini = dir.write("texts.ini", "[enuMessages]\nNoFile=No file\n");
    struct Case {
        std::string file;
        std::string why;
    };
    const std::vector<Case> cases = {
        {dir.file("absent.irf"), dir.file("absent.irf") + ": no such file"},
        {ini, ini + ": not a table-form language file"},
    };
    for (const Case& c : cases) {
        TransferReport stored;
        // Even with no records to store the file is checked, so an unusable table is reported and
        // not passed over as nothing to do.
        storeRecords(c.file, {}, stored);
        EXPECT_EQ(stored.failure, c.why);
        TransferReport listed;
        std::ostringstream listing;
        listRecords(c.file, listing, listed, "UTF-8");
        EXPECT_EQ(listed.failure, c.why);
        TransferReport exported;
        EXPECT_EQ(writeIniForm(c.file, Encoding::kCp1252, exported), "");
        EXPECT_EQ(exported.failure, c.why);
    }
    EXPECT_EQ(TempDir::read(ini), "[enuMessages]\nNoFile=No file\n") << "left as it was";
}

// An INI-form file that is not what it seems is refused at once, with the reason, and never
// read whole (a device or a named pipe would hold the import up for good).
class HostileIniForm : public ::testing::TestWithParam<test::HostileFile> {};

TEST_P(HostileIniForm, IsRefusedAtOnceWithTheReason) {
    const TempDir dir;
    const std::string ini = dir.file("texts.ini");
    // One byte over the limit, so that the size case tests the boundary itself.
    test::makeHostileFile(GetParam(), ini, runtime::profile::kLargestProfile + 1);
    // GetParam is static, which is why the lambda needs no capture. A kind without a case falls
    // through to the empty string, and the comparison of the failure below then does not match.
    const std::string expected = [] {
        switch (GetParam()) {
            case test::HostileFile::NamedPipe:
                return std::string("a named pipe");
            case test::HostileFile::Directory:
                return std::string("a directory");
            case test::HostileFile::Device:
                return std::string("a device");
            case test::HostileFile::LinkLoop:
                return std::string("Too many levels of symbolic links");
            case test::HostileFile::TooLarge:
                return std::string("larger than 4194304 bytes");
        }
        return std::string();
    }();
    // Opening a named pipe for reading can block until a writer appears, so the read runs under a
    // bound and a hang becomes a failed test. The lambda returns its verdict as a bool, and the
    // report stays inside it; the message can therefore show only the expected reason.
    EXPECT_EQ(test::runBounded([&] {
                  TransferReport report;
                  return readIniForm(ini, std::nullopt, report).empty() &&
                         report.failure == ini + ": " + expected;
              }),
              test::BoundedRun::Passed)
        << "expected the failure \"" << expected << "\"";
}

// Each kind in allHostileFiles becomes a test of its own, so a kind added there also needs its
// reason in the switch above.
INSTANTIATE_TEST_SUITE_P(Kinds, HostileIniForm, ::testing::ValuesIn(test::allHostileFiles()),
                         test::hostileFileCaseName);

TEST(ResourceTransferTest, TableFileArgumentsAreFromTheCurrentDirectory) {
    const TempDir dir;
    // Declared after dir and so destroyed before it: the change of directory ends before the
    // temporary directory goes.
    const test::ScopedCurrentDirectory here(dir.path());
    EXPECT_EQ(filePath("texts.irf"), dir.file("texts.irf"));
    // Nothing creates "sub" here, so the path has to be tidied as text, without looking up its
    // parts on disk.
    EXPECT_EQ(filePath("./sub/../texts.irf"), dir.file("texts.irf"));
    EXPECT_EQ(filePath("/srv/lang/texts.irf"), "/srv/lang/texts.irf");
}

}  // namespace
}  // namespace warden::lingo::tool
