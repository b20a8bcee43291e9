// One run of an administration tool over a table set; see admin_session.h.
#include "admin/admin_session.h"

#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <set>

#include "runtime/settings/directories.h"
#include "runtime/text/text.h"
#include "security/scrambler.h"
#include "store/table_directory.h"
#include "store/table_opening.h"

namespace warden::admin {
namespace {

using store::SecurityTable;

// The tables every table set has; the others a set made by an older wardmk2 may lack.
bool essential(SecurityTable which) {
    return which == SecurityTable::Operators || which == SecurityTable::Access ||
           which == SecurityTable::Names;
}

tables::OpenMode modeOf(Access access) {
    switch (access) {
        case Access::Read:
            return tables::OpenMode::ReadOnly;
        case Access::Write:
            return tables::OpenMode::Shared;
        case Access::Exclusive:
            return tables::OpenMode::DenyWrite;
    }
    return tables::OpenMode::ReadOnly;
}

}  // namespace

std::string plainText(std::string_view stored, std::uint32_t fieldKey) {
    return std::string(
        runtime::trimRight(security::scramble(stored, fieldKey).substr(0, stored.size())));
}

AdminSession::AdminSession(const runtime::ToolDescription& tool, const Invocation& invocation,
                           std::ostream& out, std::ostream& err)
    : tool_(tool),
      invocation_(invocation),
      out_(out),
      err_(err),
      library_(std::make_unique<security::LibraryState>(security::lookUpWithGetText,
                                                        security::captionWithGetText)),
      core_(std::make_unique<security::SecurityCore>(*library_)),
      progress_(isatty(STDERR_FILENO) == 1) {}

AdminSession::~AdminSession() {
    progress("");
    library_->tables().closeAll();
    if (previousErrorMode_) {
        store::setTableErrorMode(*previousErrorMode_);
    }
}

void AdminSession::open(Access access, bool damageFound) {
    // --ini names the Warden.Ini as WD_SETINI does: "HERE" then means its directory, and a
    // file that cannot be read is an error, never a fall-back to another file.
    const std::string named = invocation_.value("--ini").value_or("");
    library_->setSettingsFile(named);
    const security::Configuration configuration = security::readConfiguration(named);
    if (!configuration.settingsProblem.empty()) {
        throw ToolFailure("cannot read " + configuration.settingsProblem);
    }
    if (!configuration.unreadableFiles.empty()) {
        throw ToolFailure("cannot read the settings file " + configuration.unreadableFiles.front());
    }
    if (!configuration.unusableKeys.empty()) {
        throw ToolFailure(configuration.unusableKeys.front() + " in " + configuration.wardenIni +
                          " is not a number (a decimal key, or 0x and up to eight hexadecimal "
                          "digits)");
    }
    library_->loadConfiguration();
    // No window, ever: every table error the library's core meets ends the command instead
    // (until the session goes, so that a program running the tools in-process gets its own
    // mode back).
    previousErrorMode_ = store::tableErrorMode();
    store::setTableErrorMode(store::TableErrorMode::ToCaller);
    if (invocation_.has("--verbose")) {
        const store::WardenEntry chosen = store::chooseSecurityDirectory(
            configuration.wardenIni, store::chooseSettingsFile(named).hereDirectory);
        err_ << tool_.name << ": table set in " << directory();
        if (chosen.file.empty()) {
            err_ << " (the system directory: no \"path\" in Warden.Ini or WIN.INI)\n";
        } else {
            err_ << " (\"path\" of " << chosen.file << ")\n";
        }
    }
    for (const SecurityTable which : store::kSetupOrder) {
        openTable(which, access, damageFound);
    }
    // A set whose server checks the logins and the rights (wardmk2 --protect) is changed only
    // through the server's functions, and its verifiers lie out of the tables' sight: these
    // tools, which work on the tables, refuse it whole, as the libraries do.
    const auto first = std::find_if(store::kSetupOrder.begin(), store::kSetupOrder.end(),
                                    [&](SecurityTable which) { return present(which); });
    if (first == store::kSetupOrder.end()) {
        return;  // every table damaged: check says so
    }
    const bool isProtected = table(*first).protectedByServer();
    if (table(*first).lastError() != tables::kNoError) {
        failOn(*first, "tell whether the server protects");
    }
    if (isProtected) {
        throw ToolFailure("the table set in " + directory() +
                          " is protected by its database server (wardmk2 --protect), which "
                          "this version of " +
                          std::string(tool_.name) + " cannot administer");
    }
}

void AdminSession::openTable(SecurityTable which, Access access, bool damageFound) {
    store::HeldTable& held = library_->tables()[which];
    int error = tables::kNoError;
    held.acquire([&](tables::Table& table) {
        error = table.open(modeOf(access));
        if (error == tables::kFileNotFound && access != Access::Read &&
            which == SecurityTable::Audit) {
            // As the libraries do: the audit table is made inside an existing table set.
            error = security::openCreatingWhenMissing(table);
        }
    });
    tables::Table& table = held.table();
    if (error == tables::kNoError) {
        present_[which] = true;
        return;
    }
    const store::TableError failure = store::lastErrorOf(table);
    held.release();
    if (error == tables::kKeysNeedRebuilding && damageFound) {
        present_[which] = false;
        damaged_.insert(which);
        return;
    }
    if (error == tables::kFileNotFound && !essential(which)) {
        present_[which] = false;
        return;
    }
    if (error == tables::kFileNotFound) {
        throw ToolFailure("there is no table set in " + directory() + " (" + table.name() + ": " +
                          store::errorText(failure) +
                          "); wardmk2 makes one, and --verbose says where it was looked for");
    }
    if (error == tables::kFileLocked && access == Access::Exclusive) {
        std::string text = "the table set is in use: " + table.name() +
                           " is held by another program, and this needs it unused";
        const std::vector<std::string> holders = table.holders();
        for (const std::string& holder : holders) {
            text += "\n  held by " + holder;
        }
        throw ToolFailure(text);
    }
    failOn(which, "open", failure);
}

bool AdminSession::present(SecurityTable which) const {
    const auto found = present_.find(which);
    return found != present_.end() && found->second;
}

tables::Table& AdminSession::table(SecurityTable which) {
    return library_->tables()[which].table();
}

void AdminSession::failOn(SecurityTable which, std::string_view doing,
                          const store::TableError& error) {
    throw ToolFailure("cannot " + std::string(doing) + " " + table(which).name() + ": " +
                      store::errorText(error));
}

void AdminSession::failOn(SecurityTable which, std::string_view doing) {
    failOn(which, doing, store::lastErrorOf(table(which)));
}

bool AdminSession::administrator() {
    if (!administrator_) {
        tables::Table& operators = table(SecurityTable::Operators);
        const bool owned = operators.ownedByCaller();
        if (operators.lastError() != tables::kNoError) {
            failOn(SecurityTable::Operators, "tell who owns");
        }
        administrator_ = owned;
    }
    return *administrator_;
}

void AdminSession::readAreas() {
    std::set<std::int32_t> pins;
    {
        tables::Table& access = table(SecurityTable::Access);
        tables::View view(access, "KEY");
        int error = view.setToStart();
        while (error == tables::kNoError && (error = view.next()) == tables::kNoError) {
            if (view.record().int16("OPERATOR") == store::kPinOperator) {
                pins.insert(view.record().int16("APPLICATION"));
            }
        }
        if (error != tables::kRecordNotAvailable) {
            failOn(SecurityTable::Access, "read", store::lastErrorOf(view));
        }
    }
    std::map<std::int32_t, Area> found;
    tables::View view(table(SecurityTable::Names), "KEY");
    int error = view.setToStart();
    while (error == tables::kNoError && (error = view.next()) == tables::kNoError) {
        const tables::Record& record = view.record();
        const std::int32_t number = record.int16("APPNUMBER");
        if (record.int16("HASHNUMBER") == 0 && !pins.contains(number) && !found.contains(number)) {
            found[number] = Area{number, plainText(record.text("NAME"), fieldKey())};
        }
    }
    if (error != tables::kRecordNotAvailable) {
        failOn(SecurityTable::Names, "read", store::lastErrorOf(view));
    }
    areas_ = std::move(found);
}

const std::map<std::int32_t, Area>& AdminSession::areas() {
    if (!areas_) {
        readAreas();
    }
    return *areas_;
}

Area AdminSession::area(std::string_view name) {
    const std::string wanted(runtime::trimRight(security::upperCase(name)));
    for (const auto& [number, area] : areas()) {
        if (area.name == wanted) {
            return area;
        }
    }
    throw ToolFailure("there is no area " + std::string(name) +
                      " (a program registers its area when it first logs in)");
}

std::string AdminSession::areaName(std::int32_t number) {
    const auto found = areas().find(number);
    return found == areas().end() ? std::to_string(number) : found->second.name;
}

void AdminSession::progress(const std::string& text) {
    if (!progress_) {
        return;
    }
    if (text.empty()) {
        if (progressShown_) {
            err_ << "\r\033[K" << std::flush;
            progressShown_ = false;
        }
        return;
    }
    err_ << "\r\033[K" << tool_.name << ": " << text << std::flush;
    progressShown_ = true;
}

}  // namespace warden::admin
