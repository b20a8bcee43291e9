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

// Writes audit entries for an application when the host's switches or the area's policy ask for
// them. record() is the way in: it checks on(), makes sure the table is held, lets write() add the
// entry and show any failure, and answers false only when required() says that the entry could not
// be done without. The table is held by counted uses, and those taken for the host are counted
// apart from the one taken for the policy, so that switching off an audit for the host leaves the
// policy's hold in place.
std::string hostName() {
    std::array<char, 256> name{};
    // One byte less than the array is offered, so the last zero stays and ends the text even when
    // a long name is cut without a terminator.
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

AuditTrail::AuditTrail(LibraryState& library, const SessionTable& sessions, AccountPolicy& policy)
    : library_(library), sessions_(sessions), policy_(policy), machineName_(hostName()) {}

// Each switching on takes a hold of its own. With both audits on hostHolds_ is 2, and switching
// one off leaves 1, so the table stays held for the other. Unknown options change nothing.
void AuditTrail::setOption(std::int32_t option) {
    switch (option) {
        case kSecurityEventsOn:
            securityEvents_ = true;
            openForHost();
            break;
        case kSecurityEventsOff:
            securityEvents_ = false;
            closeForHost();
            break;
        case kActivityOn:
            activity_ = true;
            openForHost();
            break;
        case kActivityOff:
            activity_ = false;
            closeForHost();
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
            // Nothing is returned to the caller, so a failed open is made known here, by the noted
            // error and the message.
            store::reportTableError(store::lastErrorOf(table));
            showAuditMessage("AuditLog " + store::errorText(store::lastErrorOf(table)), "");
        }
    });
}

void AuditTrail::close() {
    library_.release(SecurityTable::Audit);
}

void AuditTrail::openForHost() {
    ++hostHolds_;
    open();
}

void AuditTrail::closeForHost() {
    // The host's switching off releases only what its switching on held, never the hold of the
    // audits a policy asks for.
    if (hostHolds_ > 0) {
        --hostHolds_;
        close();
    }
}

// The host's switch and the area's demand are joined with "or", so a host that has switched an
// audit off cannot silence an area that asks for it. The account audit has no host switch and
// follows the area alone.
bool AuditTrail::on(std::int32_t app, AuditKind kind) const {
    const AreaAudit& area = sessions_.find(app).audit;
    switch (kind) {
        case AuditKind::SecurityEvents:
            return securityEvents_ || area.events != AuditDemand::HostDecides;
        case AuditKind::Activity:
            return activity_ || area.activity != AuditDemand::HostDecides;
        case AuditKind::Account:
            return area.account;
    }
    return false;
}

// Only the Required demand makes a lost entry matter; a failed account entry never refuses
// anything.
bool AuditTrail::required(std::int32_t app, AuditKind kind) const {
    const AreaAudit& area = sessions_.find(app).audit;
    switch (kind) {
        case AuditKind::SecurityEvents:
            return area.events == AuditDemand::Required;
        case AuditKind::Activity:
            return area.activity == AuditDemand::Required;
        case AuditKind::Account:
            return false;
    }
    return false;
}

// True means that the caller may go on: the audit is off, the entry was written, or its loss is
// tolerated. The policy reason is set only when the answer is false.
bool AuditTrail::record(std::int32_t app, AuditKind kind, std::string_view description,
                        std::int32_t window, std::int32_t action) {
    if (!on(app, kind)) {
        return true;
    }
    holdForPolicy();
    if (write(app, description, window, action) || !required(app, kind)) {
        return true;
    }
    policy_.setReason(PolicyReason::AuditNotWritten);
    return false;
}

// The flag is set before the open and is not cleared here, so this hold is taken once, even if the
// open fails. While the host already holds the table no second hold is needed; should the host let
// go later, the next entry takes one.
void AuditTrail::holdForPolicy() {
    if (!heldForPolicy_ && library_.tables()[SecurityTable::Audit].useCount() == 0) {
        // Only the policy asks for entries: the audit table is opened for them, and stays open.
        heldForPolicy_ = true;
        open();
    }
}

// The error is captured by add() right after the failing call, before the message box is shown,
// and is then both noted for the caller and put in the text.
bool AuditTrail::write(std::int32_t app, std::string_view description, std::int32_t window,
                       std::int32_t action) {
    store::TableError failure;
    if (add(app, description, window, action, failure)) {
        return true;
    }
    store::reportTableError(failure);
    showAuditMessage("Error adding to Audit Trail :" + store::errorText(failure), "Warning");
    return false;
}

bool AuditTrail::add(std::int32_t app, std::string_view description, std::int32_t window,
                     std::int32_t action, store::TableError& failure) {
    tables::Table& table = library_.tables()[SecurityTable::Audit].table();
    tables::Record& entry = table.record();
    // The login comes from the application's session at the time of writing, while the machine
    // name was read once, when the trail was built.
    entry.setText("OPERATORCODE", sessions_.find(app).login);
    entry.setInt16("APPLICATION", static_cast<std::int16_t>(app));
    entry.setInt16("WINDOWNUMBER", static_cast<std::int16_t>(window));
    entry.setInt16("ACTION", static_cast<std::int16_t>(action));
    entry.setInt32("DATE", runtime::today());
    entry.setInt32("TIME", runtime::clockTime());
    entry.setText("MACHINENAME", machineName_);
    // The description is cut to the width of its column; a shorter one is stored whole.
    entry.setText("DESCRIPTION", description.substr(0, store::kDescriptionWidth));
    if (table.add() != tables::kNoError) {
        failure = store::lastErrorOf(table);
        return false;
    }
    return true;
}

}  // namespace warden::security
