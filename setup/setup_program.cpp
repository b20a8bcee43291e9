// The setup program's run; see setup_program.h.
#include "setup/setup_program.h"

#include <string>

#include "runtime/window.h"
#include "setup/logo.h"
#include "store/table_directory.h"
#include "store/table_opening.h"
#include "store/table_set.h"

namespace warden::setup {

runtime::WindowDefinition setupWindow() {
    runtime::WindowDefinition window;
    window.name = "WARDMK$WINDOW";
    window.title = std::string(kWindowTitle);
    window.rect = {0, 0, 170, 64};
    window.controls = {
        runtime::textString("?DoneText", std::string(kDoneText), {48, 14, 116, 10}),
        runtime::image("?Logo", {8, 8, 20, 18}, std::string(kLogoImageName)),
        runtime::defaultButton("?Ok", "Ok", {65, 42, 40, 14}),
    };
    return window;
}

int runSetup() {
    store::TableSet tables;
    tables.address(store::securityDirectory());
    const store::TableOpener opener = store::TableOpener::forSetupProgram();
    for (const store::SecurityTable table : store::kSetupOrder) {
        tables[table].acquire([&](tables::Table& held) { opener.openTable(held, true); });
    }

    runtime::registerBuiltInImage(kLogoImageName, logoBitmap());
    runtime::Window window(setupWindow());
    window.open();
    window.setFocus("?DoneText");
    while (const auto event = window.nextEvent()) {
        if (event->kind == runtime::EventKind::Accepted && event->control == "?Ok") {
            window.close();
        }
    }

    for (const store::SecurityTable table : store::kSetupOrder) {
        tables[table].release();
    }
    return 0;
}

}  // namespace warden::setup
