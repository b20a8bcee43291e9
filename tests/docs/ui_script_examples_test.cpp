// The UI scripts of the README and of docs/ui-script.md, as they are printed there (the build
// takes each block "ui-script" out of the document): each one drives a host application's first
// start on a new table set (the login of SALES, then, while steps are left, the user list of
// the Users menu), takes every step and leaves nobody waiting; the record lines that
// docs/ui-script.md shows are lines of what its example records, in the order shown.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dialogs/login.h"
#include "dialogs/user_browse.h"
#include "runtime/windows/ui_script.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

struct DocumentExample {
    int line;  // the first line of the example in its document
    const char* text;
};

#include "README_ui_script.h"
#include "docs_ui_script_ui_record.h"
#include "docs_ui_script_ui_script.h"

class UiScriptExamplesTest : public test::DialogFixture {
  protected:
    // The first start of a host: its login, and its user list while steps are left. The
    // record of it, one line per entry.
    std::vector<std::string> firstStart(const DocumentExample& example) {
        runtime::installUiScript(example.text);
        const std::int32_t answer = dialogs::logIn(core(), LoginRequest{"SALES", {}, {}, 0, {}});
        EXPECT_EQ(answer, app);
        if (!runtime::remainingUiSteps().empty()) {
            operatorBrowse(core(), app);
        }
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
        std::vector<std::string> lines;
        for (const runtime::UiRecordEntry& entry : runtime::uiRecord()) {
            lines.push_back(entry.describe());
        }
        return lines;
    }
};

TEST_F(UiScriptExamplesTest, TheReadmesExamplesRunAsPrinted) {
    for (const DocumentExample& example : kREADME_ui_script) {
        SCOPED_TRACE("README.md, line " + std::to_string(example.line));
        EXPECT_NO_THROW(firstStart(example));
    }
}

TEST_F(UiScriptExamplesTest, TheGuidesExampleRunsAndRecordsWhatItShows) {
    ASSERT_EQ(std::size(kdocs_ui_script_ui_script), 1U) << "one example, whose record is shown";
    std::vector<std::string> recorded;
    EXPECT_NO_THROW(recorded = firstStart(kdocs_ui_script_ui_script[0]));
    std::size_t from = 0;
    for (const DocumentExample& block : kdocs_ui_script_ui_record) {
        std::string_view shown = block.text;
        int line = block.line;
        while (!shown.empty()) {
            const std::size_t end = shown.find('\n');
            const std::string_view wanted = shown.substr(0, end);
            shown = end == std::string_view::npos ? std::string_view{} : shown.substr(end + 1);
            if (wanted.empty()) {
                continue;
            }
            SCOPED_TRACE("docs/ui-script.md, line " + std::to_string(line++));
            const auto found = std::find(recorded.begin() + static_cast<std::ptrdiff_t>(from),
                                         recorded.end(), wanted);
            EXPECT_NE(found, recorded.end()) << wanted << "\nis not recorded (in that order)";
            if (found != recorded.end()) {
                from = static_cast<std::size_t>(found - recorded.begin()) + 1;
            }
        }
    }
    if (HasFailure()) {
        for (const std::string& line : recorded) {
            std::printf("%s\n", line.c_str());
        }
    }
}

}  // namespace
}  // namespace warden::dialogs
