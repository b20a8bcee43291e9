// The setup program's run; see setup_program.h.
#include "setup/setup_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "runtime/settings/directories.h"
#include "runtime/settings/profile.h"
#include "runtime/settings/regular_file.h"
#include "runtime/windows/window.h"
#include "setup/table_set_access.h"
#include "store/product_logo.h"
#include "store/table_directory.h"
#include "store/table_opening.h"
#include "store/table_set.h"
#include "tables/table.h"

namespace warden::setup {

// Finds the settings file, takes the table set's directory from it, makes that directory ready,
// opens or creates the tables and then waits in a window. The settings file and the group are
// checked before anything is made or changed. The directory gets its group and mode before the
// tables are opened, and the access warnings come after the opening because they look at the files
// it leaves. The tables stay acquired while the window is up and are released once its event loop
// has ended.
runtime::WindowDefinition setupWindow() {
    runtime::WindowDefinition window;
    window.name = "WARDMK$WINDOW";
    window.title = std::string(kWindowTitle);
    window.rect = {0, 0, 170, 64};
    // The numbers are left, top, width and height. The button is centred: 65 + 40 + 65 makes the
    // window's width of 170.
    window.controls = {
        runtime::textString("?DoneText", std::string(kDoneText), {48, 14, 116, 10}),
        runtime::image("?Logo", {8, 8, 20, 18}, std::string(kLogoImageName)),
        runtime::defaultButton("?Ok", "Ok", {65, 42, 40, 14}),
    };
    return window;
}

namespace {

// The settings file to read and the directory "HERE" stands for in it.
struct Settings {
    std::string wardenIni;
    std::string hereDirectory;
};

// The settings file: the one --ini names, else the one WARDEN_INI names, else the current
// directory's. Nothing when a named file cannot be read (said on `err`).
std::optional<Settings> settingsToRead(const SetupOptions& options, std::ostream& err) {
    const store::SettingsFile settings = store::chooseSettingsFile(options.wardenIni);
    if (!settings.problem.empty()) {
        err << kSetupTool.name << ": cannot read " << settings.named << ": " << settings.problem
            << '\n';
        return std::nullopt;
    }
    return Settings{settings.path, settings.hereDirectory};
}

void reportDirectory(const store::WardenEntry& directory, std::ostream& out) {
    out << kSetupTool.name << ": table set in " << directory.value;
    if (directory.file.empty()) {
        out << " (the system directory: no \"path\" in Warden.Ini or WIN.INI)\n";
    } else {
        out << " (\"path\" of " << directory.file << ")\n";
    }
}

// Says on `err` which settings file is there but cannot be read (a directory, a named pipe, a
// device, a link loop, a file too large); false then.
bool settingsReadable(const Settings& settings, std::ostream& err) {
    // WIN.INI is checked too because the directory may come from it. An empty path counts as no
    // problem, and the first problem found ends the check.
    for (const std::string& file : {settings.wardenIni, runtime::winIniPath()}) {
        if (const auto problem =
                file.empty() ? std::nullopt : runtime::profile::readProblem(file)) {
            err << kSetupTool.name << ": cannot read " << file << ": " << *problem << '\n';
            return false;
        }
    }
    return true;
}

// Says on `err` which key setting of Warden.Ini is not a key; false then. A table set made
// for such a setting could be used by no library (nothing falls back to the built-in key).
bool keySettingsUsable(const Settings& settings, std::ostream& err) {
    if (settings.wardenIni.empty()) {
        return true;
    }
    for (const std::string_view entry : {store::kFieldKeyEntry, store::kCryptKeyEntry}) {
        std::string value =
            runtime::profile::getString(settings.wardenIni, store::kWardenSection, entry, "");
        const bool usable = store::parseKey(value, 0).has_value();
        explicit_bzero(value.data(), value.size());
        if (!usable) {
            err << kSetupTool.name << ": " << entry << " in " << settings.wardenIni
                << " is not a number (a decimal key, or 0x and up to eight hexadecimal digits)\n";
            return false;
        }
    }
    return true;
}

// On a database server any role that may connect may take the table set's holds: the right
// to connect is taken from every role not granted it, or the owner is told how.
void closeDatabaseToPublic(tables::Table& table, std::ostream& out, std::ostream& err) {
    const std::optional<std::string> advice = table.closeDatabaseToPublic();
    if (table.lastError() != tables::kNoError) {
        err << kSetupTool.name
            << ": warning: cannot tell who may connect to the database: " << table.errorText()
            << '\n';
    } else if (advice) {
        err << kSetupTool.name
            << ": warning: every role may connect to the table set's database and take its "
               "holds; its owner should run: "
            << *advice << " and grant CONNECT to the roles of the stations\n";
    } else {
        out << kSetupTool.name
            << ": only the roles granted CONNECT may connect to the table set's database\n";
    }
}

}  // namespace

int runSetup(const SetupOptions& options, std::ostream& out, std::ostream& err) {
    const auto settings = settingsToRead(options, err);
    if (!settings || !settingsReadable(*settings, err) || !keySettingsUsable(*settings, err)) {
        return runtime::kToolFailed;
    }
    std::optional<SharingGroup> group;
    if (!options.group.empty() && !(group = findGroup(options.group))) {
        err << kSetupTool.name << ": there is no group " << options.group << '\n';
        return runtime::kToolFailed;
    }
    const store::WardenEntry directory =
        store::chooseSecurityDirectory(settings->wardenIni, settings->hereDirectory);
    // A table set on a database server has no files to give out.
    const bool inFiles = !tables::isServerLocation(directory.value);
    if (group && !inFiles) {
        err << kSetupTool.name << ": --group shares a table set in a directory, not "
            << directory.value << '\n';
        return runtime::kToolFailed;
    }
    reportDirectory(directory, out);
    if (inFiles && !prepareTableSetDirectory(directory.value, group, err)) {
        return runtime::kToolFailed;
    }

    store::TableSet tables;
    tables.address(directory.value);
    const store::TableOpener opener = store::TableOpener::forSetupProgram();
    for (const store::SecurityTable table : store::kSetupOrder) {
        tables[table].acquire([&](tables::Table& held) {
            const bool created = opener.openTable(held, true) == store::TableOpened::Created;
            out << kSetupTool.name << ": " << (created ? "created " : "found ") << held.name()
                << '\n';
        });
    }
    // The change count that lets the libraries answer rights from memory while nothing changed.
    tables::Table& access = tables[store::SecurityTable::Access].table();
    if (access.keepChangeCount(store::changeWatchedMembers()) != tables::kNoError) {
        err << kSetupTool.name << ": warning: the table set keeps no change count ("
            << access.errorText() << "): the rights are read afresh at every call\n";
    }
    if (inFiles) {
        warnAboutAccess(directory.value, settings->wardenIni, group, err);
    } else {
        closeDatabaseToPublic(tables[store::SecurityTable::Names].table(), out, err);
    }
    out.flush();

    runtime::registerBuiltInImage(kLogoImageName, store::logoBitmap());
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
    return runtime::kToolDone;
}

}  // namespace warden::setup
