// The setup program: where it creates the table set, that a second run changes nothing, its
// window, its logo, its failures before the window appears, and the real program run with no
// display (and, as an ordinary user, on a directory it cannot write).
#include "setup/setup_program.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/program_end.h"
#include "runtime/ui_script.h"
#include "runtime/window.h"
#include "setup/logo.h"
#include "store/security_tables.h"
#include "tables/table.h"
#include "tests/support/temp_dir.h"

namespace warden::setup {
namespace {

using test::ScopedCurrentDirectory;

using store::SecurityTable;

// Everything a table set holds: each table's definition and every row, in a stable order.
std::vector<std::string> contentsOf(const std::string& container) {
    std::vector<std::string> contents;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(container.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return contents;
    }
    std::vector<std::string> tableNames;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY type, name", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto column = [&](int i) {
            const auto* text = sqlite3_column_text(statement, i);
            return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
        };
        contents.push_back(column(0) + " " + column(1) + ": " + column(2));
        if (column(0) == "table") {
            tableNames.push_back(column(1));
        }
    }
    sqlite3_finalize(statement);
    for (const std::string& name : tableNames) {
        // The names come from the file's own schema, not from outside input.
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + name + "\" ORDER BY 1").c_str(), -1,
                           &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row = name + ":";
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_blob(statement, i);
                row +=
                    " " + std::string(static_cast<const char*>(text),
                                      static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
            }
            contents.push_back(row);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return contents;
}

// What one in-process run showed and how it ended.
struct SetupRun {
    int status = -1;
    std::optional<std::string> haltText;
    std::vector<runtime::UiRecordEntry> shown;
};

SetupRun runScripted(const std::string& script) {
    runtime::ScopedUiScript scripted(script);
    runtime::ScopedProgramEndCapture capture;
    SetupRun run;
    try {
        run.status = runSetup();
    } catch (const runtime::ProgramEnded& end) {
        run.haltText = end.end().haltText;
    }
    run.shown = runtime::uiRecord();
    runtime::expectUiScriptConsumed();
    return run;
}

const std::string kPressOk =
    "expect ?DoneText text \"Security Access Files Created\"\n"
    "expect window title WardMk\n"
    "press ?Ok\n";

class SetupProgramTest : public ::testing::Test {
  protected:
    SetupProgramTest() : windir_("WINDIR", system.path().string()), here_(current.path()) {}

    const test::TempDir current;
    const test::TempDir system;

  private:
    const test::ScopedEnv windir_;
    const ScopedCurrentDirectory here_;
};

TEST_F(SetupProgramTest, WithoutSettingsTheTablesGoToTheSystemDirectory) {
    const SetupRun run = runScripted(kPressOk);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::filesystem::exists(system.file("Wrdn")));
    EXPECT_FALSE(std::filesystem::exists(current.file("Wrdn")));
}

TEST_F(SetupProgramTest, PathHereCreatesEveryTableEmptyInTheCurrentDirectory) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    const SetupRun run = runScripted(kPressOk);
    EXPECT_EQ(run.status, 0);
    const std::string directory = current.path().string() + "/";
    for (const SecurityTable which : store::kSetupOrder) {
        tables::Table table(store::definitionOf(which), store::tableName(directory, which));
        ASSERT_EQ(table.open(), 0) << table.name() << ": " << table.errorText();
        EXPECT_EQ(table.records(), 0) << table.name();
    }
    EXPECT_FALSE(std::filesystem::exists(system.file("Wrdn")));
}

TEST_F(SetupProgramTest, ASecondRunChangesNothingAndShowsTheSameWindow) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    const SetupRun first = runScripted(kPressOk);
    const auto before = contentsOf(current.file("Wrdn"));
    ASSERT_FALSE(before.empty());
    const SetupRun second = runScripted(kPressOk);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(contentsOf(current.file("Wrdn")), before);
    ASSERT_EQ(first.shown.size(), second.shown.size());
    for (std::size_t i = 0; i < first.shown.size(); ++i) {
        EXPECT_EQ(first.shown[i].describe(), second.shown[i].describe());
    }
}

TEST_F(SetupProgramTest, ClosingTheWindowAnotherWayAlsoEndsTheRun) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    EXPECT_EQ(runScripted("escape\n").status, 0);
    EXPECT_TRUE(std::filesystem::exists(current.file("Wrdn")));
}

TEST_F(SetupProgramTest, ADirectoryThatCannotHoldTablesEndsBeforeTheWindow) {
    current.write("plain-file", "not a directory");
    current.write("Warden.Ini", "[Warden]\npath=" + current.file("plain-file") + "/sec\n");
    const SetupRun run = runScripted("answer OK \"creating\"\n");
    EXPECT_EQ(run.haltText, "File Creation Error!");
    for (const auto& entry : run.shown) {
        EXPECT_NE(entry.kind, "window") << entry.describe();
    }
}

TEST(SetupWindowTest, HoldsTheTextTheLogoAndOk) {
    const runtime::WindowDefinition window = setupWindow();
    EXPECT_EQ(window.title, "WardMk");
    EXPECT_EQ(window.control("?DoneText").text, "Security Access Files Created");
    EXPECT_EQ(window.control("?Logo").file, std::string(kLogoImageName));
    EXPECT_EQ(window.control("?Ok").text, "Ok");
    EXPECT_TRUE(window.control("?Ok").defaultButton);
}

TEST(LogoTest, IsA32By32BitmapIn16Colours) {
    const std::string bitmap = logoBitmap();
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bitmap.data()),
                                   static_cast<int>(bitmap.size()), "BMP"));
    EXPECT_EQ(image.width(), kLogoSize);
    EXPECT_EQ(image.height(), kLogoSize);
    EXPECT_EQ(image.colorCount(), 16);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0xC0, 0xC0, 0xC0));    // background
    EXPECT_EQ(image.pixel(3, 3), qRgb(0x00, 0x00, 0x80));    // outline
    EXPECT_EQ(image.pixel(16, 12), qRgb(0xFF, 0xFF, 0x00));  // keyhole
    EXPECT_EQ(image.pixel(8, 8), qRgb(0x00, 0x00, 0xFF));    // shield
}

// The exit status of the child when the dropped user cannot run the program at all (a build tree
// below a directory that only its owner may enter).
constexpr int kProgramOutOfReach = 103;

// Runs the real program in `directory` with no display and no script, its standard error going
// to `errors`; `asNobody` drops root rights first. Returns the wait status.
int runProgram(const std::filesystem::path& directory, const std::string& windir, bool asNobody,
               const std::string& errors) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0 || !freopen(errors.c_str(), "w", stderr)) {
            _exit(100);
        }
        if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(101);
        }
        if (access(WARDMK2_PROGRAM, X_OK) != 0) {
            _exit(kProgramOutOfReach);
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("WARDEN_UI_SCRIPT");
        setenv("WINDIR", windir.c_str(), 1);
        execl(WARDMK2_PROGRAM, WARDMK2_PROGRAM, static_cast<char*>(nullptr));
        _exit(102);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(SetupProgramRunTest, WithNoDisplayItCreatesTheTablesAndEndsCleanly) {
    const test::TempDir current;
    const test::TempDir system;
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    const std::string errors = system.file("errors.txt");
    const int status = runProgram(current.path(), system.path().string(), false, errors);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << test::TempDir::read(errors);
    EXPECT_NE(test::TempDir::read(errors).find("WardMk"), std::string::npos)
        << "says why the window is not shown";
    const auto tablesMade = contentsOf(current.file("Wrdn"));
    ASSERT_FALSE(tablesMade.empty());
    EXPECT_EQ(runProgram(current.path(), system.path().string(), false, errors), status);
    EXPECT_EQ(contentsOf(current.file("Wrdn")), tablesMade);
}

TEST(SetupProgramRunTest, ADirectoryItCannotWriteEndsWithTheCreationError) {
    const test::TempDir current;
    const test::TempDir system;
    const auto locked = current.path() / "locked";
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(current.path(), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_exec);
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                    std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                    std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    std::filesystem::permissions(system.path(), std::filesystem::perms::all);
    current.write("Warden.Ini", "[Warden]\npath=" + locked.string() + "\n");
    std::filesystem::permissions(current.file("Warden.Ini"), std::filesystem::perms::all);
    const std::string errors = system.file("errors.txt");
    const int status = runProgram(current.path(), system.path().string(), true, errors);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kProgramOutOfReach) {
        GTEST_SKIP() << "an ordinary user cannot reach " << WARDMK2_PROGRAM;
    }
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_LT(WEXITSTATUS(status), 100) << "the program did not start";
    const std::string shown = test::TempDir::read(errors);
    EXPECT_NE(shown.find(") creating " + locked.string() + "/Wrdn\\!"), std::string::npos) << shown;
    EXPECT_NE(shown.find("File Creation Error!"), std::string::npos) << shown;
    EXPECT_FALSE(std::filesystem::exists(locked / "Wrdn"));
}

}  // namespace
}  // namespace warden::setup
