// The modes of the files the driver makes: a table set is no one else's business (0600, or 0660
// with the group of a set-group-id directory, its -wal and -shm alike), whatever the umask;
// a file of one table (a language file) keeps the usual mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tables/table.h"
#include "tests/support/temp_dir.h"
#include "tests/tables/definitions.h"

namespace warden::tables {
namespace {

using test::operatorsDefinition;
using test::resourceDefinition;

class ModeTest : public ::testing::Test {
  protected:
    ModeTest() : previousUmask_(umask(022)) {}
    ~ModeTest() override { umask(previousUmask_); }

    static struct stat statusOf(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
        return status;
    }
    static mode_t modeOf(const std::string& path) { return statusOf(path).st_mode & 07777; }

    // Creates the operator table in `container` and keeps it open with a write done, so that
    // the -wal and -shm files are there.
    static Table openWithJournal(const std::string& container) {
        Table table(operatorsDefinition(), container + "\\!ope");
        EXPECT_EQ(table.create(), 0);
        EXPECT_EQ(table.open(), 0);
        table.record().setText("LOGIN", "ann");
        EXPECT_EQ(table.add(), 0);
        return table;
    }

    warden::test::TempDir directory;

  private:
    mode_t previousUmask_;
};

TEST_F(ModeTest, ATableSetIsTheUsersAlone) {
    const std::string container = directory.file("Wrdn");
    const Table table = openWithJournal(container);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(modeOf(container + suffix), 0600u) << suffix;
    }
}

TEST_F(ModeTest, ATableSetInASetGroupIdDirectoryIsItsGroups) {
    const std::filesystem::path shared = directory.path() / "shared";
    std::filesystem::create_directory(shared);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(shared.c_str(), static_cast<uid_t>(-1), 65534), 0);  // another group
    }
    ASSERT_EQ(chmod(shared.c_str(), 02770), 0);
    const std::string container = (shared / "Wrdn").string();
    const Table table = openWithJournal(container);
    const gid_t group = statusOf(shared.string()).st_gid;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(modeOf(container + suffix), 0660u) << suffix;
        EXPECT_EQ(statusOf(container + suffix).st_gid, group) << suffix;
    }
}

TEST_F(ModeTest, AFileOfOneTableKeepsTheUsualMode) {
    const std::string file = directory.file("texts.irf");
    Table table(resourceDefinition(), file);
    ASSERT_EQ(table.create(), 0);
    EXPECT_EQ(modeOf(file), 0644u);
}

}  // namespace
}  // namespace warden::tables
