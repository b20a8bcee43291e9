// The change events of watched directories: every kind of change reports the entry it touched,
// a directory that goes away ends its watch, and a forked child never takes its parent's events.
#include "runtime/settings/directory_watch.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace warden::runtime {
namespace {

using test::TempDir;

struct Drained {
    bool complete = false;
    std::vector<std::pair<int, std::string>> changes;

    bool named(int watch, const std::string& name) const {
        for (const auto& [changedWatch, changedName] : changes) {
            if (changedWatch == watch && changedName == name) {
                return true;
            }
        }
        return false;
    }
};

Drained drain(DirectoryWatch& watch) {
    Drained drained;
    drained.complete = watch.drain([&](const DirectoryWatch::Change& change) {
        drained.changes.emplace_back(change.watch, std::string(change.name));
    });
    return drained;
}

struct ChangeCase {
    const char* name;
    std::function<void(const TempDir&)> change;
    std::string entry;  // the entry the change must name
};

class DirectoryWatchChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(DirectoryWatchChange, NamesTheEntryOnceTheChangeIsDone) {
    const TempDir dir;
    dir.write("present.ini", "[a]\n");
    DirectoryWatch watch;
    const int number = watch.watch(dir.path().string());
    ASSERT_GE(number, 0);
    EXPECT_TRUE(drain(watch).changes.empty());
    GetParam().change(dir);
    const Drained drained = drain(watch);
    EXPECT_TRUE(drained.complete);
    EXPECT_TRUE(drained.named(number, GetParam().entry));
    EXPECT_TRUE(drain(watch).changes.empty());  // taken once
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DirectoryWatchChange,
    ::testing::Values(
        ChangeCase{"Written", [](const TempDir& d) { d.write("present.ini", "[b]\n"); },
                   "present.ini"},
        ChangeCase{"Created", [](const TempDir& d) { d.write("New.INI", "[b]\n"); }, "New.INI"},
        ChangeCase{"Deleted",
                   [](const TempDir& d) { std::filesystem::remove(d.file("present.ini")); },
                   "present.ini"},
        ChangeCase{"RenamedOver",
                   [](const TempDir& d) {
                       std::filesystem::rename(d.write("other", "[b]\n"), d.file("present.ini"));
                   },
                   "present.ini"},
        ChangeCase{"RenamedAway",
                   [](const TempDir& d) {
                       std::filesystem::rename(d.file("present.ini"), d.file("gone.ini"));
                   },
                   "present.ini"},
        ChangeCase{"PermissionsChanged",
                   [](const TempDir& d) { ::chmod(d.file("present.ini").c_str(), 0600); },
                   "present.ini"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DirectoryWatch, WatchesOnlyAbsolutePathsOfExistingDirectories) {
    const TempDir dir;
    DirectoryWatch watch;
    EXPECT_EQ(watch.watch("relative/dir"), -1);
    EXPECT_EQ(watch.watch(dir.file("missing")), -1);
    EXPECT_EQ(watch.watch(dir.write("file", "")), -1);
    EXPECT_EQ(watch.watch(""), -1);
    EXPECT_EQ(watch.size(), 0U);
}

TEST(DirectoryWatch, TwoPathsOfOneDirectoryShareItsWatch) {
    const TempDir dir;
    const TempDir links;
    std::filesystem::create_directory_symlink(dir.path(), links.file("link"));
    DirectoryWatch watch;
    const int number = watch.watch(dir.path().string());
    EXPECT_EQ(watch.watch(links.file("link")), number);
    dir.write("f.ini", "");
    EXPECT_TRUE(drain(watch).named(number, "f.ini"));
}

// A directory removed or moved away no longer stands for its path: the drain reports the watch
// without a name and forgets it, and the path, once it exists again, gets a watch of its own.
TEST(DirectoryWatch, ADirectoryThatGoesAwayEndsItsWatch) {
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> ways = {
        {"removed", [](const std::string& directory) { std::filesystem::remove(directory); }},
        {"moved", [](const std::string& directory) {
             std::filesystem::rename(directory, directory + ".moved");
         }}};
    for (const auto& [way, goAway] : ways) {
        SCOPED_TRACE(way);
        const TempDir parent;
        const std::string directory = parent.file("sub");
        std::filesystem::create_directory(directory);
        DirectoryWatch watch;
        const int number = watch.watch(directory);
        ASSERT_GE(number, 0);
        goAway(directory);
        EXPECT_TRUE(drain(watch).named(number, ""));
        EXPECT_EQ(watch.size(), 0U);
        std::filesystem::create_directory(directory);
        const int again = watch.watch(directory);
        EXPECT_GE(again, 0);
        EXPECT_NE(again, number);
    }
}

// The child's first drain gives up the parent's watches without reading the queue they share;
// the parent still finds the event the child's change raised, and the child's own new watch
// reports its own changes.
TEST(DirectoryWatch, AForkedChildLeavesItsParentsEventsAlone) {
    const TempDir dir;
    DirectoryWatch watch;
    const int number = watch.watch(dir.path().string());
    ASSERT_GE(number, 0);
    const pid_t child = fork();
    if (child == 0) {
        dir.write("by-child.ini", "");
        bool right = !drain(watch).complete && watch.size() == 0;
        const int own = watch.watch(dir.path().string());
        dir.write("by-child-again.ini", "");
        const Drained drained = drain(watch);
        right = right && own >= 0 && drained.complete && drained.named(own, "by-child-again.ini");
        _exit(right ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    const Drained drained = drain(watch);
    EXPECT_TRUE(drained.complete);
    EXPECT_TRUE(drained.named(number, "by-child.ini"));
    EXPECT_TRUE(drained.named(number, "by-child-again.ini"));
}

}  // namespace
}  // namespace warden::runtime
