// The audit trail; see audit.h.
#include "security/audit.h"

#include <unistd.h>

#include <array>

#include "runtime/text/calendar.h"
#include "runtime/windows/message_box.h"
#include "store/security_tables.h"
#include "store/standard_message.h"
#include "store/table_opening.h"

namespace warden::security {
namespace {

using store::SecurityTable;

std::string hostName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return std::string(name.data()).substr(0, store::kMachineNameWidth);
}

void showAuditMessage(std::string text, std::string caption) {
    runtime::MessageBoxRequest request;
    request.text = std::move(text);
    request.caption = std::move(caption);
    request.buttons = runtime::message_button::Ok;
    request.defaultButton = runtime::message_button::Ok;
    runtime::showMessageBox(request);
}

}  // namespace

AuditTrail::AuditTrail(LibraryState& library, const SessionTable& sessions)
    : library_(library), sessions_(sessions), machineName_(hostName()) {}

void AuditTrail::setOption(std::int32_t option) {
    switch (option) {
        case kSecurityEventsOn:
            securityEvents_ = true;
            open();
            break;
        case kSecurityEventsOff:
            securityEvents_ = false;
            close();
            break;
        case kActivityOn:
            activity_ = true;
            open();
            break;
        case kActivityOff:
            activity_ = false;
            close();
            break;
        default:
            break;
    }
}

void AuditTrail::open() {
    // A host may switch the audit on before its first login; the table must be addressed by
    // the configuration before it is opened.
    library_.loadConfiguration();
    library_.tables()[SecurityTable::Audit].acquire([](tables::Table& table) {
        if (openCreatingWhenMissing(table) != tables::kNoError) {
            store::reportTableError(store::lastErrorOf(table));
            showAuditMessage("AuditLog " + store::errorText(store::lastErrorOf(table)), "");
        }
    });
}

void AuditTrail::close() {
    library_.release(SecurityTable::Audit);
}

void AuditTrail::write(std::int32_t app, std::string_view description, std::int32_t window,
                       std::int32_t action) {
    tables::Table& table = library_.tables()[SecurityTable::Audit].table();
    tables::Record& entry = table.record();
    entry.setText("OPERATORCODE", sessions_.find(app).login);
    entry.setInt16("APPLICATION", static_cast<std::int16_t>(app));
    entry.setInt16("WINDOWNUMBER", static_cast<std::int16_t>(window));
    entry.setInt16("ACTION", static_cast<std::int16_t>(action));
    entry.setInt32("DATE", runtime::today());
    entry.setInt32("TIME", runtime::clockTime());
    entry.setText("MACHINENAME", machineName_);
    entry.setText("DESCRIPTION", description.substr(0, store::kDescriptionWidth));
    if (table.add() != tables::kNoError) {
        store::reportTableError(store::lastErrorOf(table));
        showAuditMessage(
            "Error adding to Audit Trail :" + store::errorText(store::lastErrorOf(table)),
            "Warning");
    }
}

}  // namespace warden::security
