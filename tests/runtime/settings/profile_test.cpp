// Profile (INI) reading, writing and the freshness cache.
#include "runtime/settings/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hostile_files.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace warden::runtime::profile {
namespace {

using namespace std::string_literals;
using test::TempDir;

// No case's file holds this text, so getting it back means that the entry was not found.
constexpr std::string_view kDefault = "<default>";

// The contents and the expected value are std::string, so a case can hold NUL bytes by means of
// the s suffix.
struct ReadCase {
    const char* name;
    std::string contents;
    std::string section;
    std::string entry;
    std::string expected;
};

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, FollowsTheWindowsRules) {
    const ReadCase& c = GetParam();
    const TempDir dir;
    const std::string file = dir.write("case.ini", c.contents);
    EXPECT_EQ(getString(file, c.section, c.entry, kDefault), c.expected);
}

// 1 << 20 is 1,048,576 characters: far longer than an ordinary line, yet below the limit of
// 4194304 bytes above which a file is not read at all.
const std::string kLongLine(1 << 20, 'x');

// Sections of one name are not merged: in "[a] k=1 [A] j=2" a look-up of j in a gives the default.
// A header without its closing bracket is no header, so after "[b" the entry j=2 still belongs to
// a. One pair of quotes around a value is dropped and the blanks inside it stay; a lone quote is
// part of the value. A byte order mark is skipped only at the start of the file; further down it
// keeps "[a]" from being a header.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"Plain", "[Intl]\nsLanguage=deu\n", "Intl", "sLanguage", "deu"},
        ReadCase{"CaseOfNames", "[INTL]\nSLANGUAGE=deu\n", "intl", "sLanguage", "deu"},
        ReadCase{"FirstEntryWins", "[a]\nk=1\nK=2\n", "a", "k", "1"},
        ReadCase{"FirstSectionWins", "[a]\nk=1\n[b]\n[A]\nk=2\n", "a", "k", "1"},
        ReadCase{"LaterSectionOfSameNameIgnored", "[a]\nk=1\n[A]\nj=2\n", "a", "j", "<default>"},
        ReadCase{"ValueTrimmed", "[a]\nk =  v w \t\n", "a", "k", "v w"},
        ReadCase{"NamesTrimmed", "  [ a ]  \n\t k\t=v\n", "a", "k", "v"},
        ReadCase{"QueryNamesTrimmed", "[a]\nk=v\n", " a ", " k ", "v"},
        ReadCase{"QuotePairDropped", "[a]\nk=\" v \"\n", "a", "k", " v "},
        ReadCase{"LoneQuoteKept", "[a]\nk=\"abc\n", "a", "k", "\"abc"},
        ReadCase{"SingleQuoteCharacter", "[a]\nk=\"\n", "a", "k", "\""},
        ReadCase{"EmptyQuotes", "[a]\nk=\"\"\n", "a", "k", ""},
        ReadCase{"EmptyValue", "[a]\nk=\n", "a", "k", ""},
        ReadCase{"EqualsInValue", "[a]\nk=x=y\n", "a", "k", "x=y"},
        ReadCase{"CrLf", "[a]\r\nk=v\r\nj=w\r\n", "a", "j", "w"},
        ReadCase{"CrOnly", "[a]\rk=v\rj=w\r", "a", "j", "w"},
        ReadCase{"MixedLineEnds", "[a]\r\nk=v\rj=w\n", "a", "j", "w"},
        ReadCase{"NoFinalLineEnd", "[a]\nk=v", "a", "k", "v"},
        ReadCase{"Comment", "[a]\n;k=v\n", "a", "k", "<default>"},
        ReadCase{"IndentedComment", "[a]\n  ; k=v\n", "a", "; k", "<default>"},
        ReadCase{"LineWithoutEquals", "[a]\nk\n", "a", "k", "<default>"},
        ReadCase{"EmptyName", "[a]\n=v\n", "a", "", "<default>"},
        ReadCase{"EntryBeforeAnySection", "k=v\n[a]\n", "a", "k", "<default>"},
        ReadCase{"TextAfterSectionName", "[a] ; note\nk=v\n", "a", "k", "v"},
        ReadCase{"UnclosedHeaderIsNoSection", "[a]\nk=1\n[b\nj=2\n", "a", "j", "2"},
        ReadCase{"MissingSection", "[a]\nk=v\n", "b", "k", "<default>"},
        ReadCase{"MissingEntry", "[a]\nk=v\n", "a", "j", "<default>"},
        ReadCase{"EmptyFile", "", "a", "k", "<default>"},
        ReadCase{"NulInValue", "[a]\nk=v\0w\n"s, "a", "k", "v\0w"s},
        ReadCase{"NulLines", "\0\0\0\n[a]\n\0=\0\nk=v\n"s, "a", "k", "v"},
        ReadCase{"BinaryBytes", "\xff\xfe\x01[\x80]\n\x1a\x1b=\n[a]\nk=\xe9t\xe9\n"s, "a", "k",
                 "\xe9t\xe9"},
        ReadCase{"ByteOrderMarkBeforeTheFirstSection", "\xEF\xBB\xBF[a]\r\nk=v\r\n", "a", "k", "v"},
        ReadCase{"ByteOrderMarkOnlyAtTheStart", "[b]\n\xEF\xBB\xBF[a]\nk=v\n", "a", "k",
                 "<default>"},
        ReadCase{"OverlongLine", kLongLine + "\n[a]\nk=v\n", "a", "k", "v"},
        ReadCase{"OverlongValue", "[a]\nk=" + kLongLine, "a", "k", kLongLine},
        ReadCase{"OverlongSectionName", "[" + kLongLine + "]\nk=v\n", kLongLine, "k", "v"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A file that does not exist reads like an empty one: each reader gives its own default, and the
// list of names is empty.
TEST(Profile, MissingFileGivesTheDefault) {
    const TempDir dir;
    EXPECT_EQ(getString(dir.file("none.ini"), "a", "k", "dflt"), "dflt");
    EXPECT_EQ(getInt(dir.file("none.ini"), "a", "k", 42), 42);
    EXPECT_TRUE(entryNames(dir.file("none.ini"), "a").empty());
}

TEST(Profile, DirectoryAsFileGivesTheDefault) {
    const TempDir dir;
    EXPECT_EQ(getString(dir.path().string(), "a", "k", "dflt"), "dflt");
    EXPECT_FALSE(writeString(dir.path().string(), "a", "k", "v"));
}

// A file that is not what it seems reads as empty at once, says why, and is never written.
class ProfileHostileFile : public ::testing::TestWithParam<test::HostileFile> {};

TEST_P(ProfileHostileFile, ReadsAsEmptyAtOnceAndSaysWhy) {
    const TempDir dir;
    const std::string path = dir.file("WIN.INI");
    // One byte above the limit is the smallest size that must be refused, so the case also checks
    // the limit itself.
    test::makeHostileFile(GetParam(), path, kLargestProfile + 1);
    // The expected text is what readProblem must give for each kind. The link loop carries the
    // system's own error text, the others a description.
    const std::string expected = [] {
        switch (GetParam()) {
            case test::HostileFile::NamedPipe:
                return "a named pipe"s;
            case test::HostileFile::Directory:
                return "a directory"s;
            case test::HostileFile::Device:
                return "a device"s;
            case test::HostileFile::LinkLoop:
                return "Too many levels of symbolic links"s;
            case test::HostileFile::TooLarge:
                return "larger than 4194304 bytes"s;
        }
        return ""s;
    }();
    // Opening a named pipe that nobody writes to can block for ever. The calls therefore run under
    // a time bound, and a read that hangs fails the test without stopping the whole run. The last
    // read shows that the refused write left the answer as it was.
    EXPECT_EQ(test::runBounded([&] {
                  return getString(path, "Intl", "sLanguage", "dflt") == "dflt" &&
                         readProblem(path) == expected &&
                         !writeString(path, "Intl", "sLanguage", "deu") &&
                         getString(path, "Intl", "sLanguage", "dflt") == "dflt";
              }),
              test::BoundedRun::Passed)
        << "expected the problem \"" << expected << "\"";
    // A file that does not exist is no problem to report, unlike one that is there but cannot be
    // read.
    EXPECT_EQ(readProblem(dir.file("missing.ini")), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProfileHostileFile, ::testing::ValuesIn(test::allHostileFiles()),
                         test::hostileFileCaseName);

// The default 99 is given only when the entry does not exist. Text without a leading number and an
// empty value are both 0, "12abc" stops at the first letter and gives 12, and values outside 32
// bits are held at the nearest limit: 99999999999 becomes 2147483647.
TEST(Profile, ReadsNumbers) {
    const TempDir dir;
    const std::string file = dir.write(
        "n.ini",
        "[n]\nplain=12\nneg=-5\nplus=+7\ntext=abc\nlead=12abc\nblank= 3 \nhuge=99999999999\n"
        "tiny=-99999999999\nempty=\n");
    const std::vector<std::pair<const char*, int32_t>> cases = {
        {"plain", 12}, {"neg", -5},         {"plus", 7},         {"text", 0},  {"lead", 12},
        {"blank", 3},  {"huge", INT32_MAX}, {"tiny", INT32_MIN}, {"empty", 0}, {"missing", 99}};
    for (const auto& [entry, expected] : cases) {
        EXPECT_EQ(getInt(file, "N", entry, 99), expected) << entry;
    }
}

// The comment ";3=x" and the line without an equals sign give no name. "one" repeats "ONE" in
// another letter case, so only the first spelling is listed, and z belongs to the next section.
TEST(Profile, ListsEntryNamesInFileOrder) {
    const TempDir dir;
    const std::string file = dir.write(
        "e.ini", "[Day Names]\n1=Sun\n;3=x\n2=Mon\nONE=a\none=b\nnoequals\n[other]\nz=1\n");
    EXPECT_EQ(entryNames(file, "day names"), (std::vector<std::string>{"1", "2", "ONE"}));
}

TEST(Profile, FindIntoSaysWhetherTheFileCouldBeRead) {
    const TempDir dir;
    const std::string file = dir.write("t.ini", "[Intl]\nsLanguage=deu\n");
    // Starts as true, so that the checks below prove each call sets it and does not merely leave
    // it alone.
    bool unreadable = true;
    std::string value = "kept";
    EXPECT_TRUE(findInto(file, "intl", "SLANGUAGE", value, unreadable));
    EXPECT_EQ(value, "deu");
    EXPECT_FALSE(unreadable);
    EXPECT_FALSE(findInto(file, "Intl", "absent", value, unreadable));
    EXPECT_EQ(value, "deu") << "a missing entry leaves the value alone";
    EXPECT_FALSE(unreadable);
    // A file that does not exist is not unreadable: it gives no entry and leaves the flag false.
    EXPECT_FALSE(findInto(dir.file("none.ini"), "Intl", "sLanguage", value, unreadable));
    EXPECT_FALSE(unreadable);
    EXPECT_FALSE(findInto(dir.path().string(), "Intl", "sLanguage", value, unreadable));
    EXPECT_TRUE(unreadable) << "a directory is there but cannot be read";
}

// Whoever keeps something worked out from a profile can compare this number to learn whether it
// may be stale. Only equal or different is checked here, so nothing should rely on the number
// growing.
TEST(ProfileCache, TheGenerationChangesWithEveryNewParse) {
    const TempDir dir;
    const std::string file = dir.write("g.ini", "[a]\nk=1\n");
    EXPECT_EQ(getString(file, "a", "k", kDefault), "1");
    const std::uint64_t read = generation();
    EXPECT_EQ(getString(file, "a", "k", kDefault), "1");
    EXPECT_EQ(generation(), read) << "an unchanged file is not parsed again";
    dir.write("g.ini", "[a]\nk=2\n");
    // The changed file is noticed by this read, so the number is taken after it.
    EXPECT_EQ(getString(file, "a", "k", kDefault), "2");
    const std::uint64_t changed = generation();
    EXPECT_NE(changed, read);
    ASSERT_TRUE(writeString(file, "a", "k", "3"));
    // The number differs straight after the write, before any further read.
    EXPECT_NE(generation(), changed) << "a write drops the parse";
}

// A bare name stands for another file in another system directory: the generation changes even
// when both files are parsed already.
TEST(ProfileCache, TheGenerationChangesWithTheSystemDirectory) {
    const TempDir first;
    const TempDir second;
    first.write("WIN.INI", "[Intl]\nsCountry=Norway\n");
    second.write("WIN.INI", "[Intl]\nsCountry=Spain\n");
    {
        // Reading the second directory's file first means that the later return to it needs no new
        // parse, so the number must change because of the directory alone.
        const test::ScopedEnv windir("WINDIR", second.path().string());
        EXPECT_EQ(getString("WIN.INI", "Intl", "sCountry", ""), "Spain");
    }
    const test::ScopedEnv windir("WINDIR", first.path().string());
    EXPECT_EQ(getString("WIN.INI", "Intl", "sCountry", ""), "Norway");
    const std::uint64_t inFirst = generation();
    EXPECT_EQ(getString("WIN.INI", "Intl", "sCountry", ""), "Norway");
    EXPECT_EQ(generation(), inFirst);
    {
        const test::ScopedEnv other("WINDIR", second.path().string());
        EXPECT_EQ(getString("WIN.INI", "Intl", "sCountry", ""), "Spain");
        EXPECT_NE(generation(), inFirst) << "WIN.INI is another file now";
    }
}

TEST(Profile, BareNameLiesInTheSystemDirectory) {
    const TempDir dir;
    const test::ScopedEnv windir("WINDIR", dir.path().string());
    dir.write("WIN.INI", "[Intl]\nsCountry=Norway\n");
    EXPECT_EQ(getString("WIN.INI", "Intl", "sCountry", ""), "Norway");
    EXPECT_EQ(getString("win.ini", "Intl", "sCountry", ""), "Norway");

    const TempDir other;
    const test::ScopedEnv otherWindir("WINDIR", other.path().string());
    // The default shows that the parse of the first directory's WIN.INI is not reused under the
    // same bare name.
    EXPECT_EQ(getString("WIN.INI", "Intl", "sCountry", "none"), "none");
    ASSERT_TRUE(writeString("WIN.INI", "Intl", "sCountry", "Peru"));
    // The write created the file in the directory WINDIR names now, and a new file starts with the
    // section header, without a blank line above it.
    EXPECT_EQ(TempDir::read(other.file("WIN.INI")), "[Intl]\nsCountry=Peru\n");
}

TEST(Profile, FileNameMatchesWithoutRegardToCase) {
    const TempDir dir;
    dir.write("warden.ini", "[Warden]\npath=HERE\n");
    EXPECT_EQ(getString(dir.file("Warden.Ini"), "warden", "PATH", ""), "HERE");
    // A third spelling of the name still reaches the one existing file. Without the loose match
    // the write would start a second file beside it, which the check on WARDEN.INI rules out.
    ASSERT_TRUE(writeString(dir.file("WARDEN.INI"), "Warden", "LanguageFile", "x.irf"));
    EXPECT_EQ(TempDir::read(dir.file("warden.ini")), "[Warden]\npath=HERE\nLanguageFile=x.irf\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("WARDEN.INI")));

    // A file of the exact name, once it exists, wins over the loose match.
    dir.write("Warden.Ini", "[Warden]\npath=C:\\\n");
    EXPECT_EQ(getString(dir.file("Warden.Ini"), "warden", "PATH", ""), "C:\\");
}

// --- freshness -------------------------------------------------------------------------------

void setModificationTime(const std::string& path, time_t seconds) {
    // The first element is the access time and the second the modification time; both get whole
    // seconds.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ProfileCache, ChangeShowsAtTheNextRead) {
    const TempDir dir;
    const std::string file = dir.write("f.ini", "[a]\nk=1\n");
    EXPECT_EQ(getString(file, "a", "k", ""), "1");
    dir.write("f.ini", "[a]\nk=22\n");
    EXPECT_EQ(getString(file, "a", "k", ""), "22");
}

TEST(ProfileCache, SameSizeRewriteWithinTheSameSecondShows) {
    const TempDir dir;
    const std::string file = dir.write("f.ini", "[a]\nk=1\n");
    // Both versions get the same modification time and have the same size, so neither of the two
    // can reveal the rewrite; the cache has to notice it by other means.
    setModificationTime(file, 1'000'000'000);
    EXPECT_EQ(getString(file, "a", "k", ""), "1");
    dir.write("f.ini", "[a]\nk=2\n");  // same size, same inode
    setModificationTime(file, 1'000'000'000);
    EXPECT_EQ(getString(file, "a", "k", ""), "2");
    // Rounds 3 to 7 keep the value at one digit, so the size never changes, and the writes follow
    // each other without a pause.
    for (int round = 3; round < 8; ++round) {
        dir.write("f.ini", "[a]\nk=" + std::to_string(round) + "\n");
        EXPECT_EQ(getString(file, "a", "k", ""), std::to_string(round));
    }
}

TEST(ProfileCache, ReplacedFileShows) {
    const TempDir dir;
    const std::string file = dir.write("f.ini", "[a]\nk=1\n");
    setModificationTime(file, 1'000'000'000);
    EXPECT_EQ(getString(file, "a", "k", ""), "1");
    const std::string replacement = dir.write("new.ini", "[a]\nk=2\n");
    // The replacement matches the old file in size and modification time. After the rename only
    // the file's identity, its change time or the events of its directory can tell the two apart.
    setModificationTime(replacement, 1'000'000'000);
    std::filesystem::rename(replacement, file);
    EXPECT_EQ(getString(file, "a", "k", ""), "2");
}

// Each step changes which file the path stands for: none, the loose match, the exact one, the
// loose one again, none. The cache must therefore not hold on to the answer that a file does not
// exist, nor to a loose match once an exact name appears.
TEST(ProfileCache, DeletedAndCreatedFilesShow) {
    const TempDir dir;
    const std::string file = dir.file("f.ini");
    EXPECT_EQ(getString(file, "a", "k", "none"), "none");
    dir.write("F.INI", "[a]\nk=loose\n");
    EXPECT_EQ(getString(file, "a", "k", "none"), "loose");
    dir.write("f.ini", "[a]\nk=exact\n");
    EXPECT_EQ(getString(file, "a", "k", "none"), "exact");
    std::filesystem::remove(file);
    EXPECT_EQ(getString(file, "a", "k", "none"), "loose");
    std::filesystem::remove(dir.file("F.INI"));
    EXPECT_EQ(getString(file, "a", "k", "none"), "none");
}

// A modification time in the future is the writer's to set; a later change still shows, for a
// watched file and for one read through a symbolic link (checked by its identity and times).
TEST(ProfileCache, ChangesOfAFileDatedInTheFutureShow) {
    const TempDir dir;
    const TempDir links;
    const std::string file = dir.write("f.ini", "[a]\nk=1\n");
    std::filesystem::create_symlink(file, links.file("link.ini"));
    const time_t future = std::time(nullptr) + 3600;
    for (const std::string& path : {file, links.file("link.ini")}) {
        SCOPED_TRACE(path);
        for (int round = 1; round < 4; ++round) {
            // The write goes to the real file in both passes; the link is only ever read through.
            dir.write("f.ini", "[a]\nk=" + std::to_string(round) + "\n");
            setModificationTime(file, future);
            EXPECT_EQ(getString(path, "a", "k", ""), std::to_string(round));
            // The second read finds the file unchanged and must give the same value, although its
            // date still lies ahead of the clock.
            EXPECT_EQ(getString(path, "a", "k", ""), std::to_string(round));
        }
    }
}

// The directory of a file read before is moved away and another takes its name: the path now
// names the new directory's file.
TEST(ProfileCache, ReplacedDirectoryShows) {
    const TempDir parent;
    const std::string directory = parent.file("sub");
    std::filesystem::create_directory(directory);
    const std::string file = directory + "/f.ini";
    parent.write("sub/f.ini", "[a]\nk=old\n");
    EXPECT_EQ(getString(file, "a", "k", ""), "old");
    // The old directory and its file live on under another name, so whatever the cache holds about
    // them is still intact but no longer belongs to this path.
    std::filesystem::rename(directory, parent.file("old"));
    std::filesystem::create_directory(directory);
    parent.write("sub/f.ini", "[a]\nk=new\n");
    EXPECT_EQ(getString(file, "a", "k", ""), "new");
    std::filesystem::remove_all(directory);
    EXPECT_EQ(getString(file, "a", "k", "none"), "none");
}

// Writes to other files of the directory, as a table set's journal beside its settings sees
// them, leave each file's values right.
TEST(ProfileCache, WritesBesideAFileLeaveItsValuesRight) {
    const TempDir dir;
    const std::string settings = dir.write("Warden.Ini", "[Warden]\npath=here\n");
    // The neighbour grows from 0 to 1900 bytes, and each write raises a change in the directory
    // that does not concern the settings file.
    for (int i = 0; i < 20; ++i) {
        dir.write("Wrdn-wal", std::string(static_cast<std::size_t>(i) * 100, 'x'));
        EXPECT_EQ(getString(settings, "warden", "path", ""), "here");
    }
    dir.write("Warden.Ini", "[Warden]\npath=there\n");
    // This write comes after the change to the settings and before the next read, so a later event
    // for another file must not hide the earlier one that matters.
    dir.write("Wrdn-wal", "");
    EXPECT_EQ(getString(settings, "warden", "path", ""), "there");
}

TEST(ProfileCache, ManyFilesStayCorrect) {
    const TempDir dir;
    // The first pass writes and reads 100 files, the second only reads them again. The values must
    // be right whether the cache still holds a file or has dropped it and has to parse it anew.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 100; ++i) {
            const std::string name = "f" + std::to_string(i) + ".ini";
            if (pass == 0) {
                dir.write(name, "[a]\nk=" + std::to_string(i) + "\n");
            }
            EXPECT_EQ(getString(dir.file(name), "a", "k", ""), std::to_string(i));
        }
    }
}

TEST(ProfileCache, ConcurrentReadersAndAWriter) {
    const TempDir dir;
    const std::string file = dir.write("f.ini", "[a]\nk=0\n");
    std::atomic<bool> wrong{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                // The empty default makes a moment in which the file is absent, cut short or
                // without its entry visible to the check below. Each complete version holds a
                // number, from 0 to 50.
                const std::string value = getString(file, "a", "k", "");
                if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
                    wrong = true;
                }
            }
        });
    }
    for (int i = 1; i <= 50; ++i) {
        ASSERT_TRUE(writeString(file, "a", "k", std::to_string(i)));
    }
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_FALSE(wrong);
    // With all threads joined, the value must be that of the last write.
    EXPECT_EQ(getString(file, "a", "k", ""), "50");
}

// Four threads add 10 entries each, all under different names, to a file that does not exist at
// first. Each write rewrites the file, so reading the old contents and storing the new ones must
// be one step for the other threads; otherwise one thread would store a version without another's
// entry.
TEST(ProfileCache, ConcurrentWritersLoseNothing) {
    const TempDir dir;
    const std::string file = dir.file("f.ini");
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // The result is not looked at here; a write that failed shows below as an entry
                // without its value.
                writeString(file, "a", "k" + std::to_string(t) + "_" + std::to_string(i), "v");
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            const std::string entry = "k" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(getString(file, "a", entry, ""), "v") << entry;
        }
    }
}

// Two programs that write entries of one file at the same time: each rewrite starts from what
// the other wrote before, so no entry is lost.
TEST(ProfileCache, WritersInTwoProcessesLoseNothing) {
    const TempDir dir;
    const std::string file = dir.file("f.ini");
    constexpr int kProcesses = 2;
    constexpr int kEntries = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool all = true;
            for (int i = 0; i < kEntries; ++i) {
                // The write stands before "&& all", so a failed one does not stop the remaining
                // entries from being written.
                all = writeString(file, "a", "p" + std::to_string(p) + "_" + std::to_string(i),
                                  "v") &&
                      all;
            }
            // Ends the child here, so that it neither goes on with the parent's part of the test
            // nor cleans up the directory both use.
            _exit(all ? 0 : 1);
        }
        children.push_back(child);
    }
    // The wait starts only after every child has been forked, so that the children write at the
    // same time.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    int missing = 0;
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kEntries; ++i) {
            const std::string entry = "p" + std::to_string(p) + "_" + std::to_string(i);
            // Losses are counted over all 120 entries, so a failure gives one message with the
            // whole file and not one for each entry.
            missing += getString(file, "a", entry, "") == "v" ? 0 : 1;
        }
    }
    EXPECT_EQ(missing, 0) << TempDir::read(file);
}

// --- writing ---------------------------------------------------------------------------------

struct WriteCase {
    // Becomes part of the test's name, for which GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    std::string before;  // "<none>": no file
    std::string section;
    std::string entry;
    std::string value;
    // The whole file, compared byte for byte, so line ends, comments and spacing of the other
    // lines are checked too.
    std::string after;
};

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, KeepsEveryOtherLine) {
    const WriteCase& c = GetParam();
    const TempDir dir;
    const std::string file =
        c.before == "<none>" ? dir.file("w.ini") : dir.write("w.ini", c.before);
    getString(file, c.section, c.entry, "");  // the write must not leave this parse in the cache
    ASSERT_TRUE(writeString(file, c.section, c.entry, c.value));
    EXPECT_EQ(TempDir::read(file), c.after);
    // Reading the value back shows that what was added in storing it, such as quotes, comes off
    // again.
    EXPECT_EQ(getString(file, c.section, c.entry, "<missing>"), c.value);
}

// A replaced value keeps the text before it: "k = old " becomes "k = new". A new entry follows the
// last entry of its section, ahead of blank lines and comments, or the header if the section has
// none. A new section gets a blank line above it, unless the file is new. Added lines use the
// file's own line ends, and a last line without one is completed first. Values with blanks at the
// ends are quoted because reading trims them; quoted values get a second pair because reading
// drops one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"NewFile", "<none>", "a", "k", "v", "[a]\nk=v\n"},
        WriteCase{"ReplaceInPlace", "; top\r\n[a]\r\nk = old \r\nj=2\r\n", "a", "k", "new",
                  "; top\r\n[a]\r\nk = new\r\nj=2\r\n"},
        WriteCase{"ReplaceKeepsSpellingOfNames", "[A]\nK=1\n", "a", "k", "2", "[A]\nK=2\n"},
        WriteCase{"ReplaceEmptyValue", "[a]\nk=\nj=1\n", "a", "k", "x", "[a]\nk=x\nj=1\n"},
        WriteCase{"ReplaceFirstOfTwo", "[a]\nk=1\nk=2\n", "a", "k", "3", "[a]\nk=3\nk=2\n"},
        WriteCase{"AddToSectionBeforeBlankLine", "[a]\nk=1\n\n[b]\nx=1\n", "a", "j", "2",
                  "[a]\nk=1\nj=2\n\n[b]\nx=1\n"},
        WriteCase{"AddBeforeACommentOfTheNextSection", "[a]\nk=1\n; about b\n[b]\n", "a", "j", "2",
                  "[a]\nk=1\nj=2\n; about b\n[b]\n"},
        WriteCase{"AddToEmptySection", "[a]\n[b]\n", "a", "j", "2", "[a]\nj=2\n[b]\n"},
        WriteCase{"AddToLastSectionWithoutLineEnd", "[a]\nk=1", "a", "j", "2", "[a]\nk=1\nj=2\n"},
        WriteCase{"AddToHeaderWithoutLineEnd", "[a]", "a", "j", "2", "[a]\nj=2\n"},
        WriteCase{"AddSection", "[a]\nk=1\n", "b", "x", "1", "[a]\nk=1\n\n[b]\nx=1\n"},
        WriteCase{"AddSectionWithoutLineEnd", "[a]\r\nk=1", "b", "x", "1",
                  "[a]\r\nk=1\r\n\r\n[b]\r\nx=1\r\n"},
        WriteCase{"CrOnlyLineEnds", "[a]\rk=1\r", "a", "j", "2", "[a]\rk=1\rj=2\r"},
        WriteCase{"FirstOfDuplicateSections", "[a]\nk=1\n[a]\nj=2\n", "a", "j", "3",
                  "[a]\nk=1\nj=3\n[a]\nj=2\n"},
        WriteCase{"CommentedEntryIsNotReplaced", "[a]\n;k=1\n", "a", "k", "2", "[a]\nk=2\n;k=1\n"},
        WriteCase{"BlankEndsAreQuoted", "[a]\nk=1\n", "a", "k", " x ", "[a]\nk=\" x \"\n"},
        WriteCase{"QuotedValueIsQuotedAgain", "", "a", "k", "\"q\"", "[a]\nk=\"\"q\"\"\n"},
        WriteCase{"EmptyValue", "[a]\nk=1\n", "a", "k", "", "[a]\nk=\n"},
        WriteCase{"BinaryBytesElsewhereKept", "\xff\0\x01\n[a]\nk=1\n\x80\x81"s, "a", "k", "2",
                  "\xff\0\x01\n[a]\nk=2\n\x80\x81"s}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ProfileWrite, KeepsAByteOrderMarkAndTheFirstSection) {
    const TempDir dir;
    const std::string file = dir.write("Warden.Ini", "\xEF\xBB\xBF[Warden]\npath=here\n");
    ASSERT_TRUE(writeString(file, "Warden", "LanguageFile", "German.ini"));
    // The mark stays in front and the first header is still recognised: the entry joins that
    // section, and no second [Warden] is added at the end.
    EXPECT_EQ(TempDir::read(file), "\xEF\xBB\xBF[Warden]\npath=here\nLanguageFile=German.ini\n");
    EXPECT_EQ(getString(file, "Warden", "path", ""), "here");
}

// Each case would not read back as it was given: a bracket ends a section name early, an equals
// sign splits an entry name, a leading semicolon or bracket turns the entry into a comment or a
// header, and a line break cuts the line in two. NUL bytes are refused as well, although a value
// in an existing file may hold them.
TEST(ProfileWrite, RefusesWhatCannotBeStored) {
    const TempDir dir;
    const std::string before = "[a]\nk=1\n";
    const std::string file = dir.write("w.ini", before);
    const std::vector<std::array<std::string, 3>> refused = {
        {"", "k", "v"},     {"  ", "k", "v"},  {"a", "", "v"},     {"a]", "k", "v"},
        {"a", "k=x", "v"},  {"a", ";k", "v"},  {"a", "[k", "v"},   {"a", "k", "v\nw"},
        {"a", "k", "v\rw"}, {"a\n", "k", "v"}, {"a", "k", "v\0"s}, {"a", "k\0"s, "v"}};
    for (const auto& [section, entry, value] : refused) {
        EXPECT_FALSE(writeString(file, section, entry, value)) << section << "/" << entry;
    }
    // A refused write leaves the file as it was, byte for byte.
    EXPECT_EQ(TempDir::read(file), before);
}

// A write creates the file when there is none, but not the directories above it.
TEST(ProfileWrite, MissingDirectoryFails) {
    const TempDir dir;
    EXPECT_FALSE(writeString(dir.file("no/such/w.ini"), "a", "k", "v"));
}

TEST(ProfileWrite, KeepsPermissionsAndWritesThroughLinks) {
    const TempDir dir;
    const std::string file = dir.write("w.ini", "[a]\n");
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(file, dir.file("link.ini"));
    // The write must reach the file behind the link. Putting a new file in place under the link's
    // own name would turn the link into a plain file and leave the target unchanged.
    ASSERT_TRUE(writeString(dir.file("link.ini"), "a", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(TempDir::read(file), "[a]\nk=v\n");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (geteuid() == 0) {  // the group too, when the writer may give it
        // An owner of -1 leaves the owner as it is, so only the group changes.
        ASSERT_EQ(chown(file.c_str(), static_cast<uid_t>(-1), 65534), 0);
        ASSERT_TRUE(writeString(file, "a", "k", "w"));
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_gid, 65534u);
    }
    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.ini", "w.ini"}));
}

// A new file gets the mode the umask leaves, like any file a program makes.
TEST(ProfileWrite, NewFileTakesTheUmask) {
    const TempDir dir;
    // The umask belongs to the whole process. The result is kept and checked only after the old
    // mask is back, since a failing ASSERT returns at once and would leave 077 in force for the
    // tests that follow.
    const mode_t previous = umask(077);
    const bool written = writeString(dir.file("new.ini"), "a", "k", "v");
    umask(previous);
    ASSERT_TRUE(written);
    struct stat status {};
    ASSERT_EQ(stat(dir.file("new.ini").c_str(), &status), 0);
    // The usual 0666 for a new file, less the mask 077, leaves 0600.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// A writer outside the group of the file it rewrites cannot give the new file that group; the
// group's rights then go to no one new (here the writer's own group would read a 0640 file).
TEST(ProfileWrite, AWriterOutsideTheGroupOpensTheFileToNoOtherGroup) {
    if (!test::canActAsNobody()) {
        GTEST_SKIP() << "needs root, to write as a user outside the file's group";
    }
    const TempDir dir;
    const std::string file = dir.write("w.ini", "[a]\nk=1\n");
    // Lets any user create and rename files in the directory, which a write that puts a new file
    // in the old one's place needs.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chown(file.c_str(), 65534, 0), 0);  // nobody's file of root's group
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(test::runAsNobody([&] { return writeString(file, "a", "k", "2") ? 0 : 1; }), 0);
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(TempDir::read(file), "[a]\nk=2\n");
    // The group is no longer root's, which shows that the file was replaced by one the writer owns
    // in a group of its own.
    EXPECT_NE(status.st_gid, 0u);
    // Of 0640 only the owner's 0600 remains: the read right was meant for the old group and must
    // not pass to the new one.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace warden::runtime::profile
