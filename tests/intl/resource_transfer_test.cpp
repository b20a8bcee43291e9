// lingo-irf's transfers: an INI-form file into a table-form file and back, with user codes, the
// settings of the sections "Intl" and "Day Names", long texts, OEM texts and entries the INI form
// cannot hold.
#include "intl/tool/resource_transfer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/settings/profile.h"
#include "tests/support/hostile_files.h"
#include "tests/support/temp_dir.h"

namespace warden::lingo::tool {
namespace {

using test::TempDir;

TEST(ResourceTransferTest, ImportsAndExportsBothWays) {
    const TempDir dir;
    const std::string ini =
        dir.write("lang.ini",
                  "[Intl]\nsLanguage=enu\n12sLanguage=deu\n[day names]\n1=Dimanche\n"
                  "[ENUMessages]\nNoFile=No file\n"
                  "12NoFile=Yours\n0Key=zero\n[deuMessages]\nLong=" +
                      std::string(100, 'l') +
                      "\nOem=Gr\x81\xE1"
                      "e\n[en]\nK=v\n");
    const std::string table = dir.file("Lang.irf");
    ASSERT_EQ(createResourceFile(table), 0);
    TransferReport imported;
    storeRecords(table, readIniForm(ini, true, imported), imported);
    EXPECT_FALSE(imported.failed()) << imported.failure;
    EXPECT_EQ(imported.stored, 8);
    ASSERT_EQ(imported.skipped.size(), 1U);

    std::ostringstream listing;
    TransferReport listed;
    listRecords(table, listing, listed);
    EXPECT_EQ(listing.str(),
              "\tIntl\t0\tsLanguage\tenu\n\tIntl\t12\tsLanguage\tdeu\n"
              "\tDay Names\t0\t1\tDimanche\n"
              "enu\tMessages\t0\tNoFile\tNo file\nenu\tMessages\t12\tNoFile\tYours\n"
              "enu\tMessages\t0\t0Key\tzero\ndeu\tMessages\t0\tLong\t" +
                  std::string(100, 'l') +
                  "\ndeu\tMessages\t0\tOem\tGr\xFC\xDF"
                  "e\n");

    TransferReport exported;
    EXPECT_EQ(writeIniForm(table, true, exported),
              "[Intl]\nsLanguage=enu\n12sLanguage=deu\n\n[Day Names]\n1=Dimanche\n\n"
              "[enuMessages]\nNoFile=No file\n"
              "12NoFile=Yours\n0Key=zero\n\n[deuMessages]\nLong=" +
                  std::string(100, 'l') +
                  "\nOem=Gr\x81\xE1"
                  "e\n");
    EXPECT_TRUE(exported.skipped.empty());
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
        storeRecords(c.file, {}, stored);
        EXPECT_EQ(stored.failure, c.why);
        TransferReport listed;
        std::ostringstream listing;
        listRecords(c.file, listing, listed);
        EXPECT_EQ(listed.failure, c.why);
        TransferReport exported;
        EXPECT_EQ(writeIniForm(c.file, false, exported), "");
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
    test::makeHostileFile(GetParam(), ini, runtime::profile::kLargestProfile + 1);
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
    EXPECT_EQ(test::runBounded([&] {
                  TransferReport report;
                  return readIniForm(ini, false, report).empty() &&
                         report.failure == ini + ": " + expected;
              }),
              test::BoundedRun::Passed)
        << "expected the failure \"" << expected << "\"";
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileIniForm, ::testing::ValuesIn(test::allHostileFiles()),
                         test::hostileFileCaseName);

TEST(ResourceTransferTest, TableFileArgumentsAreFromTheCurrentDirectory) {
    const TempDir dir;
    const test::ScopedCurrentDirectory here(dir.path());
    EXPECT_EQ(filePath("texts.irf"), dir.file("texts.irf"));
    EXPECT_EQ(filePath("./sub/../texts.irf"), dir.file("texts.irf"));
    EXPECT_EQ(filePath("/srv/lang/texts.irf"), "/srv/lang/texts.irf");
}

}  // namespace
}  // namespace warden::lingo::tool
