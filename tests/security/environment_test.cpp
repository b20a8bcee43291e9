// The security library in a failing environment, made for real without root where it can be:
// a file-size limit reached while writing, a table-set directory nobody may write, a member
// table that cannot be written. Each failure reaches the caller as the Part's message, nothing
// committed before is lost, and no write that did not happen is reported as done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/windows/ui_script.h"
#include "tests/security/security_fixture.h"
#include "tests/support/program_run.h"

namespace warden::security {
namespace {

using store::SecurityTable;

class EnvironmentTest : public test::SecurityFixture {
  protected:
    // The descriptions of the audit entries in the table, in record order.
    std::vector<std::string> auditDescriptions() {
        tables::Table log(store::definitionOf(SecurityTable::Audit),
                          tableName(SecurityTable::Audit));
        std::vector<std::string> found;
        EXPECT_EQ(log.open(tables::OpenMode::ReadOnly), tables::kNoError);
        log.setPhysical();
        while (log.next() == tables::kNoError) {
            found.emplace_back(runtime::trimRight(log.record().text("DESCRIPTION")));
        }
        return found;
    }
};

// A program whose files may not grow past their size: its audit writes fail as themselves
// ("disk I/O error", never a hidden "cannot rollback"), every write it was told was done is
// there, and none it was told failed.
TEST_F(EnvironmentTest, AFileSizeLimitFailsTheWriteAsItselfAndLosesNothing) {
    logIntoTables("SALES");
    core().audit().open();
    core().audit().write(1, "before the limit", 0, store::kWindowOpened);
    core().audit().close();
    state().tables().closeAll();
    const std::string results = current.file("results");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LibraryState childState(test::fixedText);
        SecurityCore childCore(childState);
        childCore.audit().open();
        signal(SIGXFSZ, SIG_IGN);
        struct stat container {};
        stat((tableDirectory() + "Wrdn").c_str(), &container);
        const rlimit limit{static_cast<rlim_t>(container.st_size), RLIM_INFINITY};
        std::string told;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(100);
        }
        for (int i = 0; i < 200 && told.find("failed") == std::string::npos; ++i) {
            runtime::installUiScript("answer OK\n");
            childCore.audit().write(1, "entry " + std::to_string(i), 0, store::kWindowOpened);
            const auto& shown = runtime::uiRecord();
            told += shown.empty() ? "done " + std::to_string(i) + "\n"
                                  : "failed " + std::to_string(i) + ": " +
                                        shown.front().detail("text") + "\n";
        }
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &unlimited);
        std::ofstream(results) << told;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string told = test::TempDir::read(results);
    const auto failed = told.find("failed ");
    ASSERT_NE(failed, std::string::npos) << told;
    const std::string failure = told.substr(failed);
    EXPECT_NE(failure.find("Error adding to Audit Trail :"), std::string::npos) << failure;
    EXPECT_NE(failure.find("disk I/O error"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("rollback"), std::string::npos) << failure;
    std::vector<std::string> expected{"before the limit"};
    for (std::size_t at = told.find("done "); at != std::string::npos && at < failed;
         at = told.find("done ", at + 1)) {
        expected.push_back("entry " + told.substr(at + 5, told.find('\n', at) - at - 5));
    }
    EXPECT_EQ(auditDescriptions(), expected);
}

// A table-set directory that its user may not write (the files themselves may be written): the
// set cannot keep its write-ahead log there, so the write is refused, and the user is told why
// (not only that the table is not open); what the set held stays.
TEST_F(EnvironmentTest, ATableSetDirectoryNobodyMayWriteIsReportedAndKeepsItsRecords) {
    if (!::warden::test::canActAsNobody()) {
        GTEST_SKIP() << "another user is needed";
    }
    logIntoTables("SALES");
    putAccess(1, 5, 1, 7);
    state().tables().closeAll();
    for (const auto& entry : std::filesystem::directory_iterator(tablesDir.path())) {
        ASSERT_EQ(chmod(entry.path().c_str(), 0666), 0);
    }
    ASSERT_EQ(chmod(tablesDir.path().c_str(), 0555), 0);
    ASSERT_EQ(chmod(current.path().c_str(), 0755), 0);
    const int result = ::warden::test::runAsNobody([&] {
        runtime::installUiScript(
            "answer OK \"Unable to write modified access : Access Denied (5)\"\n");
        LibraryState childState(test::fixedText);
        SecurityCore childCore(childState);
        childState.acquireAccessTable();
        childCore.access().set(1, 5, 1, 8);
        return runtime::remainingUiSteps().empty() ? 0 : 1;
    });
    chmod(tablesDir.path().c_str(), 0755);
    EXPECT_EQ(result, 0) << "the failed write was reported";
    tables::Table access(store::definitionOf(SecurityTable::Access),
                         tableName(SecurityTable::Access));
    ASSERT_EQ(access.open(), tables::kNoError);
    access.record().setInt16("APPLICATION", 1);
    access.record().setInt16("OPERATOR", 5);
    access.record().setInt16("HASHNUMBER", 1);
    ASSERT_EQ(access.get("KEY"), tables::kNoError);
    EXPECT_EQ(access.record().int32("ACCESS"), 7);
}

}  // namespace
}  // namespace warden::security
