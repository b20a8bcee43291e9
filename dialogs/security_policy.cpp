// The security policy window; see security_policy.h.
#include "dialogs/security_policy.h"

#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "runtime/text/picture.h"
#include "runtime/text/text.h"
#include "runtime/windows/message_box.h"
#include "runtime/windows/window.h"
#include "security/authority.h"
#include "store/security_tables.h"

namespace warden::dialogs {
namespace {

using security::AreaAudit;
using security::AuditDemand;
using security::PasswordRules;
using store::SecurityTable;

// Shows and saves the security policy: password and lock-out rules for the whole table set, and
// audit choices for one area. securityPolicy checks the operator's level and reads the stored
// values, then PolicyWindow fills the controls from them, and on OK reads the controls back,
// checks them and writes only what changed, with audit entries. kNumbers and kChoices drive the
// layout, the filling, the reading and the entries alike, so a rule added there reaches all four.
// An operator who does not supervise every area with users finds the set's rules disabled and can
// change the audit choices alone.
constexpr std::string_view kTablesMissingKey = "PolicyTablesMissing";
constexpr std::string_view kTablesMissingDefault =
    "This table set has no security policy yet. Run wardmk2 on it once more: it adds the "
    "policy's tables and changes nothing else.";
// numberOf fills the markers: %1 with the rule's prompt, %2 and %3 with its lowest and highest
// value.
constexpr std::string_view kRangeKey = "PolicyValueRange";
constexpr std::string_view kRangeDefault = "%1: a whole number from %2 to %3, please.";
constexpr std::string_view kLockMinutesKey = "PolicyLockMinutes";
constexpr std::string_view kLockMinutesDefault =
    "A lock-out needs the minutes a locked login stays locked.";
constexpr std::string_view kLengthsKey = "PolicyLengths";
constexpr std::string_view kLengthsDefault =
    "The minimum length cannot be more than the longest passphrase.";

// A number of the whole set's rules: its entry, its prompt, its range, and the name its audit
// entry gives it.
struct NumberRule {
    // changes drops the leading "?" to name the rule in its audit entry, so renaming a control
    // also renames it in later entries.
    std::string_view control;
    std::string_view prompt;
    std::string_view promptText;
    runtime::DialogRect promptRect;
    runtime::DialogRect entryRect;
    // Serves both to define the entry and to parse what was typed in it, so the two cannot drift
    // apart.
    std::string_view picture;
    // Both bounds are themselves allowed values.
    std::int32_t lowest;
    std::int32_t highest;
    // A pointer to member, so that one loop can read and write every number as rules.*rule.value,
    // with no branch for each rule.
    std::int32_t PasswordRules::*value;
};

// The order matters: the first rule gets the focus when the window opens, numbers are checked in
// this order so the first bad one is reported, and the Expiry heading is placed just before
// "?ExpiryDays".
constexpr NumberRule kNumbers[] = {
    {"?LockFailures",
     "?pLockFailures",
     "&Failed logins that lock",
     {8, 23, 112, 10},
     {122, 22, 34, 12},
     "@n2",
     0,
     security::kMostFailures,
     &PasswordRules::lockFailures},
    {"?LockWindow",
     "?pLockWindow",
     "Within &minutes",
     {8, 39, 112, 10},
     {122, 38, 34, 12},
     "@n4",
     0,
     security::kMostMinutes,
     &PasswordRules::lockWindowMinutes},
    {"?LockMinutes",
     "?pLockMinutes",
     "Locked for minu&tes",
     {8, 55, 112, 10},
     {122, 54, 34, 12},
     "@n4",
     0,
     security::kMostMinutes,
     &PasswordRules::lockMinutes},
    {"?ExpiryDays",
     "?pExpiryDays",
     "&Expires after days",
     {8, 85, 112, 10},
     {122, 84, 34, 12},
     "@n4",
     0,
     security::kMostDays,
     &PasswordRules::expiryDays},
    {"?WarnDays",
     "?pWarnDays",
     "&Warning days before",
     {8, 101, 112, 10},
     {122, 100, 34, 12},
     "@n4",
     0,
     security::kMostDays,
     &PasswordRules::warnDays},
    {"?MinLength",
     "?pMinLength",
     "Minimum &length",
     {166, 23, 108, 10},
     {276, 22, 34, 12},
     "@n2",
     0,
     security::kLongestPassword,
     &PasswordRules::minLength},
    {"?Classes",
     "?pClasses",
     "Character cla&sses (0 to 4)",
     {166, 39, 108, 10},
     {276, 38, 34, 12},
     "@n1",
     0,
     security::kMostClasses,
     &PasswordRules::classes},
    {"?MaxLength",
     "?pMaxLength",
     "Longest pass&phrase (12 to 64)",
     {166, 55, 108, 10},
     {276, 54, 34, 12},
     "@n2",
     security::kShortPasswordLength,
     security::kLongestPassword,
     &PasswordRules::maxLength},
    {"?History",
     "?pHistory",
     "Passwords &remembered (0 to 10)",
     {166, 71, 108, 10},
     {276, 70, 34, 12},
     "@n2",
     0,
     security::kMostRemembered,
     &PasswordRules::history},
};

// A yes-or-no rule of the whole set, as a drop-down list of "No" and "Yes".
struct ChoiceRule {
    std::string_view control;
    std::string_view prompt;
    std::string_view promptText;
    runtime::DialogRect promptRect;
    runtime::DialogRect listRect;
    bool PasswordRules::*value;
};

constexpr ChoiceRule kChoices[] = {
    {"?FirstChange",
     "?pFirstChange",
     "First password c&hanged",
     {8, 117, 112, 10},
     {122, 116, 48, 40},
     &PasswordRules::firstChange},
    {"?NotLogin",
     "?pNotLogin",
     "Not the log&in",
     {166, 87, 108, 10},
     {276, 86, 48, 40},
     &PasswordRules::notLogin},
};

// These three belong to the area and not to the set, so they stand outside the rule tables and
// stay enabled for an operator who may not change the set's rules.
constexpr std::string_view kAccountAudit = "?AccountAudit";
constexpr std::string_view kEventsAudit = "?EventsAudit";
constexpr std::string_view kActivityAudit = "?ActivityAudit";

// The rows of the drop-down lists, by key of this section: yes or no; off or on; how an area
// asks for an audit.
struct Row {
    // The key finds the row's text in the section; the text beside it is the default handed to
    // that lookup.
    std::string_view key;
    std::string_view text;
};
// The position carries the meaning: row 2 is read back as true, here and in kOffOn, so the rows
// must not be swapped.
constexpr Row kNoYes[] = {{"No", "No"}, {"Yes", "Yes"}};
constexpr Row kOffOn[] = {{"Off", "Off"}, {"On", "On"}};
// The rows follow the values of AuditDemand, 0 to 2, because setUp shows value + 1 and demandOf
// takes the 1 off again.
constexpr Row kDemands[] = {
    {"HostDecides", "As the program sets it"}, {"AlwaysOn", "Always on"}, {"Required", "Required"}};

// The fixed texts and prompts whose texts are looked up, besides the rules'.
constexpr std::string_view kLookedUp[] = {
    "?LockOutHeading", "?ExpiryHeading",  "?PasswordHeading", "?AuditHeading", "?pAccountAudit",
    "?pEventsAudit",   "?pActivityAudit", kOkControl,         kCancelControl,
};

void showText(const security::LibraryState& library, std::string text) {
    runtime::MessageBoxRequest request;
    request.text = std::move(text);
    request.barBreaksLine = true;
    request.caption = library.securityCaption();
    request.icon = runtime::MessageIcon::Information;
    library.labelButtons(request);
    runtime::showMessageBox(request);
}

// Replaces the first occurrence only, and gives back a text without the marker unchanged, so a
// looked-up message may leave a marker out.
std::string replaced(std::string text, std::string_view marker, std::string_view by) {
    if (const std::size_t at = text.find(marker); at != std::string::npos) {
        text.replace(at, marker.size(), by);
    }
    return text;
}

// Holds references to the core, its library and the window, so it must not outlive them; the rules
// and the audit choices are its own copies.
class PolicyWindow {
  public:
    PolicyWindow(security::SecurityCore& core, std::int32_t app, runtime::Window& window,
                 const PasswordRules& rules, const AreaAudit& audit, bool wholeSet)
        : core_(core),
          library_(core.library()),
          app_(app),
          window_(window),
          rules_(rules),
          audit_(audit),
          wholeSet_(wholeSet) {}

    // Must run before the window opens, so that the stored values are there from the start. List
    // rows count from 1, hence 2 for true and 1 for false.
    void setUp() {
        window_.setTitle(
            library_.text(kSecurityPolicySection, kTitleKey, window_.definition().title));
        for (const std::string_view control : kLookedUp) {
            lookUpText(window_, library_, control, kSecurityPolicySection, control);
        }
        for (const NumberRule& rule : kNumbers) {
            lookUpText(window_, library_, rule.prompt, kSecurityPolicySection, rule.prompt);
            window_.setValue(rule.control, std::to_string(rules_.*rule.value));
            // A disabled entry still shows its value, so an operator without the right to change
            // the set's rules can read them.
            window_.setEnabled(rule.control, wholeSet_);
        }
        for (const ChoiceRule& rule : kChoices) {
            lookUpText(window_, library_, rule.prompt, kSecurityPolicySection, rule.prompt);
            fill(rule.control, kNoYes, rules_.*rule.value ? 2 : 1);
            window_.setEnabled(rule.control, wholeSet_);
        }
        fill(kAccountAudit, kOffOn, audit_.account ? 2 : 1);
        fill(kEventsAudit, kDemands, static_cast<int>(audit_.events) + 1);
        fill(kActivityAudit, kDemands, static_cast<int>(audit_.activity) + 1);
        // Picks a control that is enabled in either case.
        window_.setFocus(wholeSet_ ? kNumbers[0].control : kAccountAudit);
    }

    // OK: true when the window may close (what changed is written, or nothing changed).
    bool save() {
        // Starting from a copy keeps the stored value of any rule that has no control in this
        // window.
        PasswordRules rules = rules_;
        for (const NumberRule& rule : kNumbers) {
            // Stops at the first bad number; numberOf has by then shown the message and moved the
            // focus, so the operator gets one message at a time.
            const auto value = numberOf(rule);
            if (!value) {
                return false;
            }
            rules.*rule.value = *value;
        }
        for (const ChoiceRule& rule : kChoices) {
            rules.*rule.value = window_.highlightedRow(rule.control) == 2;
        }
        // Zero failures means no lock-out is asked for, and then zero minutes is fine. With 5
        // failures and 0 minutes the save is refused.
        if (rules.lockFailures > 0 && rules.lockMinutes == 0) {
            showText(library_,
                     library_.text(store::kMessagesSection, kLockMinutesKey, kLockMinutesDefault));
            window_.setFocus("?LockMinutes");
            return false;
        }
        // Equal lengths pass; a minimum of 20 with a maximum of 12 does not. Each is within its
        // own range, so this can only be seen by comparing the two.
        if (rules.minLength > rules.maxLength) {
            showText(library_,
                     library_.text(store::kMessagesSection, kLengthsKey, kLengthsDefault));
            window_.setFocus("?MinLength");
            return false;
        }
        AreaAudit audit;
        audit.account = window_.highlightedRow(kAccountAudit) == 2;
        audit.events = demandOf(kEventsAudit);
        audit.activity = demandOf(kActivityAudit);

        // A part left unset here is not asked to be written.
        security::PolicyChange change;
        // The right is tested again here, so the disabled state of the entries is not the only
        // thing that keeps the set's rules unchanged.
        if (wholeSet_ && rules != rules_) {
            change.rules = rules;
        }
        if (audit != audit_) {
            change.audit = audit;
        }
        // OK without a change closes the window and leaves neither a write nor an audit entry.
        if (!change.rules && !change.audit) {
            return true;
        }
        // Built before the save, because it compares the new values with those read at opening;
        // the callback below refers to this vector while save runs.
        std::vector<std::string> entries = changes(rules, audit);
        core_.audit().holdForPolicy();
        store::TableError failure;
        // The entries are added from within the save and not after it, so an entry that cannot be
        // written is reported to save, with its reason, before save returns. The first failure
        // ends the loop.
        const bool saved = core_.policy().save(app_, change, failure, [&](store::TableError& why) {
            for (const std::string& entry : entries) {
                if (!core_.audit().add(app_, entry, 0, store::kPolicyChanged, why)) {
                    return false;  // no change of the policy goes unrecorded
                }
            }
            return true;
        });
        // The window stays open with what was typed, and rules_ and audit_ are untouched, so a
        // second OK works out the same change again.
        if (!saved) {
            showStandardMessage(library_, store::StandardMessage::UpdateOperationError, failure,
                                "wd_policy");
            return false;
        }
        // The session follows only after a successful save, so a failed one leaves its audit
        // choices as they were. When only the set's rules changed, audit equals the old value.
        core_.sessions().setAreaAudit(app_, audit);
        return true;
    }

  private:
    // N is deduced from the array, so lists of two and of three rows share this code. `chosen`
    // counts from 1.
    template <std::size_t N>
    void fill(std::string_view control, const Row (&rows)[N], int chosen) {
        std::vector<runtime::ListRow> shown;
        for (const Row& row : rows) {
            shown.push_back({library_.text(kSecurityPolicySection, row.key, row.text)});
        }
        window_.setRows(control, std::move(shown));
        // The rows have to be in place before one of them can be highlighted.
        window_.setHighlightedRow(control, chosen);
    }

    // Row 3, "Required", gives the value 2. A list with no row highlighted falls outside 1 to 3
    // and counts as HostDecides, so the cast never makes a value outside the enumeration.
    AuditDemand demandOf(std::string_view control) const {
        const int row = window_.highlightedRow(control);
        return row >= 1 && row <= 3 ? static_cast<AuditDemand>(row - 1) : AuditDemand::HostDecides;
    }

    // The number typed for `rule`; nothing after the message that refuses it.
    std::optional<std::int32_t> numberOf(const NumberRule& rule) {
        const auto value =
            runtime::parseNumber(rule.picture, runtime::trim(window_.value(rule.control)));
        // The range is tested before the cast, because converting a double that does not fit into
        // 32 bits is undefined. The last test refuses fractions: 2.5 becomes 2, which differs from
        // 2.5.
        if (value && *value >= rule.lowest && *value <= rule.highest &&
            *value == static_cast<double>(static_cast<std::int32_t>(*value))) {
            return static_cast<std::int32_t>(*value);
        }
        std::string text = library_.text(store::kMessagesSection, kRangeKey, kRangeDefault);
        // The name comes from the prompt as the window shows it, so the message uses the same,
        // possibly translated, wording; "Minimum &length" appears as "Minimum length".
        text =
            replaced(std::move(text), "%1", runtime::withoutAccessMarks(window_.text(rule.prompt)));
        text = replaced(std::move(text), "%2", std::to_string(rule.lowest));
        text = replaced(std::move(text), "%3", std::to_string(rule.highest));
        showText(library_, std::move(text));
        window_.setFocus(rule.control);
        return std::nullopt;
    }

    // The audit entries of the change: one per value changed, "policy <name> <old> -> <new>".
    std::vector<std::string> changes(const PasswordRules& rules, const AreaAudit& audit) const {
        std::vector<std::string> entries;
        // Unchanged values leave no entry. Raising the failures from 3 to 5 gives "policy
        // LockFailures 3 -> 5"; yes-or-no rules are written as 0 and 1, audit demands as their
        // number.
        const auto note = [&entries](std::string_view name, std::int32_t before,
                                     std::int32_t after) {
            if (before != after) {
                entries.push_back("policy " + std::string(name) + " " + std::to_string(before) +
                                  " -> " + std::to_string(after));
            }
        };
        // Matches the condition in save: where the set's rules are not written, no entry may claim
        // that they changed.
        if (wholeSet_) {
            for (const NumberRule& rule : kNumbers) {
                note(rule.control.substr(1), rules_.*rule.value, rules.*rule.value);
            }
            for (const ChoiceRule& rule : kChoices) {
                note(rule.control.substr(1), rules_.*rule.value ? 1 : 0, rules.*rule.value ? 1 : 0);
            }
        }
        note(kAccountAudit.substr(1), audit_.account ? 1 : 0, audit.account ? 1 : 0);
        note(kEventsAudit.substr(1), static_cast<std::int32_t>(audit_.events),
             static_cast<std::int32_t>(audit.events));
        note(kActivityAudit.substr(1), static_cast<std::int32_t>(audit_.activity),
             static_cast<std::int32_t>(audit.activity));
        return entries;
    }

    security::SecurityCore& core_;
    security::LibraryState& library_;
    std::int32_t app_;
    runtime::Window& window_;
    // The rules and audit choices as read when the window opened. save measures changes against
    // them and does not update them, since a successful save closes the window.
    PasswordRules rules_;
    AreaAudit audit_;
    // Whether the operator may change the rules of the whole set; fixed when the window opens.
    bool wholeSet_;
};

}  // namespace

runtime::WindowDefinition securityPolicyWindow() {
    using namespace runtime;
    WindowDefinition window;
    window.name = "WD_SECURITYPOLICY$WINDOW";
    window.title = "Security Policy";
    window.rect = {0, 0, 332, 222};
    window.controls.push_back(textString("?LockOutHeading", "Lock-out", {8, 8, 148, 10}));
    window.controls.push_back(textString("?PasswordHeading", "Passwords", {166, 8, 158, 10}));
    for (const NumberRule& rule : kNumbers) {
        // The heading hangs on this control's name; if the rule were renamed in kNumbers, the
        // heading would vanish from the window. At 72 it fits between the rows at 55 and 85.
        if (rule.control == "?ExpiryDays") {
            window.controls.push_back(textString("?ExpiryHeading", "Expiry", {8, 72, 148, 10}));
        }
        window.controls.push_back(
            prompt(std::string(rule.prompt), std::string(rule.promptText), rule.promptRect));
        window.controls.push_back(
            entry(std::string(rule.control), rule.entryRect, std::string(rule.picture)));
    }
    for (const ChoiceRule& rule : kChoices) {
        window.controls.push_back(
            prompt(std::string(rule.prompt), std::string(rule.promptText), rule.promptRect));
        window.controls.push_back(dropList(std::string(rule.control), rule.listRect, "40L@s6@"));
    }
    window.controls.push_back(
        textString("?AuditHeading", "Audit of this application", {8, 137, 310, 10}));
    window.controls.push_back(prompt("?pAccountAudit", "Accou&nt audit", {8, 152, 112, 10}));
    window.controls.push_back(dropList(std::string(kAccountAudit), {122, 151, 48, 40}, "40L@s6@"));
    window.controls.push_back(prompt("?pEventsAudit", "Security e&vent audit", {8, 168, 112, 10}));
    window.controls.push_back(
        dropList(std::string(kEventsAudit), {122, 167, 120, 50}, "112L@s30@"));
    window.controls.push_back(prompt("?pActivityAudit", "Activit&y audit", {8, 184, 112, 10}));
    window.controls.push_back(
        dropList(std::string(kActivityAudit), {122, 183, 120, 50}, "112L@s30@"));
    window.controls.push_back(defaultButton(std::string(kOkControl), "&OK", {214, 202, 50, 15}));
    window.controls.push_back(button(std::string(kCancelControl), "&Cancel", {270, 202, 50, 15}));
    window.controls.push_back(clickRegion(std::string(kLogoRegionControl), {8, 200, 18, 16}));
    window.controls.push_back(
        image(std::string(kLogoControl), {8, 200, 18, 16}, std::string(kProductIcon)));
    return window;
}

// Each check that fails returns before a window exists. The level comes first, so an operator who
// is not Supervisor learns nothing about the state of the policy tables, and his attempt is
// recorded as denied.
void securityPolicy(security::SecurityCore& core, std::int32_t app) {
    security::LibraryState& library = core.library();
    if (core.access().get(app, 0, store::kLevelSlot) != store::kSupervisor) {
        security::showAccessRestricted(library);
        core.audit().record(app, security::AuditKind::SecurityEvents, kSecurityPolicyAudit, 0,
                            store::kAccessDenied);
        return;
    }
    const store::Reading<bool> present = core.policy().present();
    // The failure has to be tested before the value: a read that failed says nothing about whether
    // the tables are there.
    if (present.failed()) {
        showReadFailure(library, library.tables()[SecurityTable::Policy].table(), present.error);
        return;
    }
    if (!present.value) {
        // Keeps the reason in the policy as well as showing it, so it can still be asked for after
        // the message is gone.
        core.policy().setReason(security::PolicyReason::PolicyTablesMissing);
        showText(library,
                 library.text(store::kMessagesSection, kTablesMissingKey, kTablesMissingDefault));
        return;
    }
    // Both holds are locals, so they last until the function returns, which includes the whole
    // time the window is open.
    const security::TableHold operators(library, SecurityTable::Operators);
    const security::TableHold access(library, SecurityTable::Access);
    const store::Reading<security::AreaLevels> levels = security::storedLevels(library);
    if (levels.failed()) {
        showReadFailure(library, library.tables()[SecurityTable::Access].table(), levels.error);
        return;
    }
    const store::Reading<PasswordRules> rules = core.policy().rules();
    const store::Reading<AreaAudit> audit = core.policy().areaAudit(app);
    // Both readings are taken before either is tested, so one message covers them; when both
    // failed, the error of the rules is shown.
    if (rules.failed() || audit.failed()) {
        showReadFailure(library, library.tables()[SecurityTable::Policy].table(),
                        rules.failed() ? rules.error : audit.error);
        return;
    }
    // The opening is recorded before anything is shown, so where the entry is required, nobody
    // sees the policy without one.
    if (!core.audit().record(app, security::AuditKind::Activity, kSecurityPolicyAudit, 0,
                             store::kWindowOpened)) {
        return;  // the area requires the entry, and it could not be written
    }
    // The operator of this area's session; his levels in the other areas decide whether he may
    // change the rules of the whole set.
    const auto supervisor = static_cast<std::int16_t>(core.sessions().find(app).operatorNumber);
    runtime::Window window(securityPolicyWindow());
    PolicyWindow policy(core, app, window, rules.value, audit.value,
                        security::supervisesEveryAreaWithUsers(levels.value, supervisor));
    policy.setUp();
    applyAppearance(window, core);
    window.open();
    // close() does not leave the loop by itself; the loop ends when nextEvent has no more events
    // to give.
    while (const auto event = window.nextEvent()) {
        if (showAboutOnLogoClick(window, *event, core) ||
            event->kind != runtime::EventKind::Accepted) {
            continue;  // a close request closes the window; nothing is written
        }
        if (event->control == kCancelControl) {
            window.close();
        } else if (event->control == kOkControl && policy.save()) {
            // Reached only when save answered true; a refused value or a failed write leaves the
            // window open for another try.
            window.close();
        }
    }
}

}  // namespace warden::dialogs
