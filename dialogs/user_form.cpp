// The user form; see user_form.h.
#include "dialogs/user_form.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "dialogs/dialog_window.h"
#include "dialogs/password_reset.h"
#include "dialogs/shared_names.h"
#include "runtime/text/calendar.h"
#include "runtime/text/picture.h"
#include "runtime/text/text.h"
#include "runtime/windows/message_box.h"
#include "runtime/windows/window.h"
#include "security/authority.h"
#include "security/credentials.h"
#include "security/library_state.h"
#include "security/password_verifier.h"
#include "security/scrambler.h"
#include "store/security_tables.h"
#include "store/standard_message.h"
#include "store/table_opening.h"

namespace warden::dialogs {
namespace {

using runtime::EventKind;
using security::WindowRequest;
using security::WindowResponse;
using store::SecurityTable;
using store::StandardMessage;

constexpr std::string_view kFirstName = "?FirstName";
constexpr std::string_view kSurname = "?Surname";
constexpr std::string_view kLevel = "?Level";
constexpr std::string_view kSupervisorRadio = "?Supervisor";
constexpr std::string_view kOperatorRadio = "?Operator";
constexpr std::string_view kInquirerRadio = "?Inquirer";
constexpr std::string_view kDefaultAccessPrompt = "?pInitialAccess";
constexpr std::string_view kDefaultAccess = "?DefaultAccess";
constexpr std::string_view kWorkgroup = "?Workgroup";
constexpr std::string_view kStatus = "?Status";
constexpr std::string_view kResetPassword = "?ResetPassword";
constexpr std::string_view kUnlock = "?Unlock";
constexpr std::string_view kLockedUntilPrompt = "?pLockedUntil";
constexpr std::string_view kLockedUntil = "?LockedUntil";

// The controls whose texts are looked up, with their keys (the option group's key is "level").
constexpr std::pair<std::string_view, std::string_view> kTextKeys[] = {
    {"?pFirstName", "?pFirstName"},
    {"?pSurname", "?pSurname"},
    {"?pLogin", "?pLogin"},
    {"?String2", "?String2"},
    {"?String1", "?String1"},
    {kLevel, "level"},
    {kSupervisorRadio, "?Supervisor"},
    {kOperatorRadio, "?Operator"},
    {kInquirerRadio, "?Inquirer"},
    {"?NoAccess", "?NoAccess"},
    {kDefaultAccessPrompt, "?pInitialAccess"},
    {"?pWorkGroup", "?pWorkGroup"},
    {kOkControl, "?OK"},
    {kCancelControl, "?Cancel"},
    {kResetPassword, "?ResetPassword"},
    {kUnlock, "?Unlock"},
    {kLockedUntilPrompt, "?pLockedUntil"},
};

// The title: this text, a blank and the application's name.
constexpr std::string_view kTitleDefault = "Update Users -";
constexpr std::string_view kAddingKey = "Adding";
constexpr std::string_view kAdding = "Record will be Added";
constexpr std::string_view kChangingKey = "Changing";
constexpr std::string_view kChanging = "Record will be Changed";

// The Default Access choices that are no login: the first two entries, operator number 0. The
// form knows them by their place, never by the text they show, which a login may equal.
constexpr std::string_view kAllAccessKey = "DefaultAllAccess";
constexpr std::string_view kAllAccess = "All Access";
constexpr std::string_view kNoAccessChoiceKey = "DefaultNoAccess";
constexpr std::string_view kNoAccessChoice = "No Access";
constexpr int kAllAccessRow = 1;
constexpr int kNoAccessRow = 2;
// This equals the @s12 picture of the drop list, so a padded choice fills the column exactly.
constexpr std::size_t kChoiceWidth = 12;

constexpr std::string_view kWindowDescription = "wd_OperatorForm";
constexpr std::string_view kNameKeyLabel = "ope:Key";
constexpr std::string_view kLoginKeyLabel = "ope:LoginKey";

constexpr std::string_view kCantDeleteLastKey = "CantDeleteLast";
constexpr std::string_view kCantDeleteLastDefault =
    "You cannot delete the last supervisor before |deleting all the other users, or setting "
    "their |access to `No Access`.";
constexpr std::string_view kConfirmDeleteKey = "ConfirmDelete";
constexpr std::string_view kConfirmDeleteCaptionKey = "ConfirmDeleteCaption";
constexpr std::string_view kCantDeleteLastOtherKey = "CantDeleteLastOther";
constexpr std::string_view kCantDeleteLastOtherDefault =
    "You cannot delete the last supervisor of %1 before |deleting all its other users, or "
    "setting their |access to `No Access`.";
constexpr std::string_view kWorkgroupRangeKey = "WorkgroupRange";
constexpr std::string_view kWorkgroupRangeDefault =
    "The work group must be a number from -32768 to 32767.";

// The highest operator number: OPE:NUMBER is 16 bits.
constexpr std::int32_t kLastOperatorNumber = 32767;

// What the reset says: the password it made, shown this once ("%1" the login, "%2" the
// password), or that a typed one was set.
constexpr std::string_view kMadeShownKey = "ResetPasswordMade";
constexpr std::string_view kMadeShownDefault =
    "The new password of %1 is:|%2|It is shown only this once. %1 must change it at the next "
    "login.";
constexpr std::string_view kResetDoneKey = "ResetPasswordDone";
constexpr std::string_view kResetDoneDefault =
    "The password of %1 is reset. %1 must change it at the next login.";

// `templ` with every "%1" replaced by `first` and every "%2" by `second`.
std::string mergeAll(std::string_view templ, std::string_view first, std::string_view second) {
    std::string merged(templ);
    for (const auto& [marker, text] :
         {std::pair{std::string_view("%1"), first}, std::pair{std::string_view("%2"), second}}) {
        for (std::size_t at = merged.find(marker); at != std::string::npos;
             at = merged.find(marker, at + text.size())) {
            merged.replace(at, marker.size(), text);
        }
    }
    return merged;
}

// A UTC instant as the user's clock shows it: the time through TIMEDISPLAY, with the date
// (the regional short date) in front when it is not today.
std::string localTimeText(std::int64_t seconds) {
    const auto instant = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&instant, &local) == nullptr) {
        return {};
    }
    const std::int32_t hundredths = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100;
    const char* time = TIMEDISPLAY(hundredths, 0);
    std::string text = time != nullptr ? std::string(runtime::trimRight(time)) : std::string{};
    const std::int32_t date =
        runtime::dateNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (date != runtime::today()) {
        const char* picture = SHORTDATEPIC(0);
        text = std::string(runtime::trimRight(
                   runtime::formatDate(picture != nullptr ? picture : "@D6", date))) +
               " " + text;
    }
    return text;
}

// Trailing blanks are dropped before comparing. A text that matches none of the three names, the
// empty one included, gives kNoAccess, which is why complete tests for an empty level before it
// calls this.
std::int32_t levelOf(std::string_view name) {
    const std::string_view trimmed = runtime::trimRight(name);
    if (trimmed == store::kSupervisorName) {
        return store::kSupervisor;
    }
    if (trimmed == store::kOperatorName) {
        return store::kOperator;
    }
    if (trimmed == store::kInquirerName) {
        return store::kInquirer;
    }
    return store::kNoAccess;
}

// One Default Access choice: its text and the operator whose rights it copies (0 for none).
struct Choice {
    std::string text;
    std::int16_t operatorNumber = 0;
};

// What the form counts over the whole operator table.
struct Census {
    int supervisors = 0;
    int otherUsers = 0;                 // Operators and Inquirers
    std::vector<Choice> choices;        // their logins, except the one being edited
    std::vector<std::int16_t> numbers;  // every operator's number
};

// The users of one other area, by their stored levels.
struct AreaCount {
    int supervisors = 0;
    int otherUsers = 0;
    bool userIsSupervisor = false;  // the user being deleted is one of its supervisors
};

void showMessage(const security::LibraryState& library, std::string text, std::string caption) {
    runtime::MessageBoxRequest request;
    request.text = std::move(text);
    request.barBreaksLine = true;
    request.caption = std::move(caption);
    request.icon = runtime::MessageIcon::Information;
    request.buttons = runtime::message_button::Ok;
    request.defaultButton = runtime::message_button::Ok;
    library.labelButtons(request);
    runtime::showMessageBox(request);
}

class UserForm {
  public:
    UserForm(security::SecurityCore& core, std::int32_t app)
        : core_(core),
          library_(core.library()),
          app_(app),
          operators_(library_.tables()[SecurityTable::Operators].table()) {}

    void run() {
        request_ = library_.handover().take();
        WindowResponse response = WindowResponse::Cancelled;
        {
            // The inner block ends the hold on the operator table before the response is handed
            // back to the caller.
            const security::TableHold operators(library_, SecurityTable::Operators);
            // Any other request, such as None, shows nothing and is answered with Cancelled.
            const bool known = request_ == WindowRequest::Insert ||
                               request_ == WindowRequest::Change ||
                               request_ == WindowRequest::Delete;
            if (known && prepare()) {
                response = request_ == WindowRequest::Delete ? remove() : edit();
            }
        }
        library_.handover().finish(response);
    }

  private:
    tables::Record& record() { return operators_.record(); }

    std::int16_t operatorNumber() { return record().int16("NUMBER"); }

    std::string plainLogin() {
        // The same scrambleField call serves both directions: here it turns the stored login into
        // plain text, in okPressed the plain text into the stored form. The result is cut to 8
        // characters, the size of the entry, and then loses its trailing blanks.
        return std::string(
            runtime::trimRight(core_.scrambleField(record().text("LOGIN")).substr(0, 8)));
    }

    // The levels of every operator, in name order, counted, with the choices: one read of the
    // operators' numbers and logins in one statement, one of the area's level records; the
    // missing level records are created on the way, all in one write transaction. Nothing after
    // a failed read, which has been reported: no count may be made from part of the table (a
    // supervisor count of 0 would make the user a Supervisor).
    std::optional<Census> census() {
        std::vector<std::int16_t> numbers;
        std::vector<std::string> storedLogins;
        tables::FieldScan users(operators_, "KEY", {}, {"LOGIN", "NUMBER"});
        tables::Record values(operators_.definition());
        const std::size_t loginField = operators_.definition().fieldIndex("LOGIN");
        const std::size_t numberField = operators_.definition().fieldIndex("NUMBER");
        int error = users.start(values);
        while (error == tables::kNoError && (error = users.next(values)) == tables::kNoError) {
            numbers.push_back(values.int16At(numberField));
            storedLogins.push_back(values.textAt(loginField));
        }
        if (error != tables::kRecordNotAvailable) {
            showReadFailure(library_, operators_, store::lastErrorOf(users));
            return std::nullopt;
        }
        const store::Reading<std::vector<std::int32_t>> read = core_.access().levels(app_, numbers);
        if (read.failed()) {
            showReadFailure(library_, library_.tables()[SecurityTable::Access].table(), read.error);
            return std::nullopt;
        }
        const std::vector<std::int32_t>& levels = read.value;
        Census counted;
        counted.numbers = numbers;
        counted.choices.reserve(numbers.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (levels[i] == store::kSupervisor) {
                ++counted.supervisors;
            } else if (levels[i] == store::kOperator || levels[i] == store::kInquirer) {
                ++counted.otherUsers;
                const std::string login(runtime::trimRight(
                    security::plainLogin(storedLogins[i], library_.configuration().fieldKey)));
                if (login != rememberedLogin_) {
                    counted.choices.push_back(Choice{login, numbers[i]});
                }
            }
        }
        return counted;
    }

    // Re-reads the user being changed or deleted at the position remembered when the form
    // started.
    void reread() {
        // On an insert no position was remembered, and the buffer is left as it is.
        if (!rememberedPosition_.empty()) {
            operators_.reget(rememberedPosition_);
        }
    }

    // A value of the user being edited, from the access table; nothing after a failed read,
    // which has been reported.
    std::optional<std::int32_t> accessOf(std::int32_t slot) {
        const store::Reading<std::int32_t> read = core_.access().read(app_, operatorNumber(), slot);
        if (read.failed()) {
            showReadFailure(library_, library_.tables()[SecurityTable::Access].table(), read.error);
            return std::nullopt;
        }
        return read.value;
    }

    // Everything the form does before it shows anything; false when it must end at once (also
    // after any failed read: the form decides nothing from a value it could not read).
    bool prepare() {
        choices_ = {
            Choice{library_.text(kUserFormSection, kAllAccessKey, kAllAccess), 0},
            Choice{library_.text(kUserFormSection, kNoAccessChoiceKey, kNoAccessChoice), 0}};
        if (request_ != WindowRequest::Insert) {
            rememberedPosition_ = operators_.position();
            rememberedLogin_ = plainLogin();
        }
        const std::optional<Census> counted = census();
        if (!counted) {
            return false;
        }
        std::move(counted->choices.begin(), counted->choices.end(), std::back_inserter(choices_));
        defaultAccessRow_ = kAllAccessRow;
        firstSupervisor_ = counted->supervisors == 0;
        record().clear();
        login_.clear();
        if (request_ != WindowRequest::Insert) {
            reread();
        }
        const std::optional<std::int32_t> defaultAccess = accessOf(store::kDefaultAccessSlot);
        if (!defaultAccess) {
            return false;
        }
        if (*defaultAccess == store::kNoAccess) {
            defaultAccessRow_ = kNoAccessRow;
        }
        const std::optional<std::int32_t> level = accessOf(store::kLevelSlot);
        if (!level) {
            return false;
        }
        if (request_ == WindowRequest::Change) {
            // The one census serves the recount of supervisors and other users too, and the
            // record and its level were read after it: nothing the form did since changes them,
            // and another program's change would be seen by a second reading no more surely than
            // by the first.
            login_ = plainLogin();
            firstSupervisor_ = counted->supervisors == 1 && counted->otherUsers > 0 &&
                               *level == store::kSupervisor;
            supervisors_ = counted->supervisors;
            const std::optional<std::int32_t> workgroup = accessOf(store::kWorkgroupSlot);
            if (!workgroup) {
                return false;
            }
            storedWorkgroup_ = *workgroup;
        }
        if (request_ == WindowRequest::Delete && *level == store::kSupervisor) {
            if (counted->supervisors == 1 && counted->otherUsers > 0) {
                showMessage(library_,
                            library_.text(store::kMessagesSection, kCantDeleteLastKey,
                                          kCantDeleteLastDefault),
                            library_.errorCaption());
                return false;
            }
        }
        if (request_ == WindowRequest::Delete && !mayLeaveOtherAreas(counted->numbers)) {
            return false;
        }
        level_ = firstSupervisor_ ? store::kSupervisorName : store::levelName(*level);
        if (!core_.audit().record(app_, security::AuditKind::Activity, kWindowDescription, 0,
                                  store::kWindowOpened)) {
            return false;  // the area requires the entry, and it could not be written
        }
        original_ = record();
        return true;
    }

    // Delete: the user may go unless he is the one Supervisor of another area that has other
    // users (the rule of this area, kept for every area he belongs to). The area is named by
    // the name it is registered under. Levels are read as stored, without adding the missing
    // ones to areas this form does not edit. False after a message.
    bool mayLeaveOtherAreas(const std::vector<std::int16_t>& numbers) {
        const std::set<std::int16_t> existing(numbers.begin(), numbers.end());
        const std::int16_t user = operatorNumber();
        tables::Table& access = library_.tables()[SecurityTable::Access].table();
        std::map<std::int32_t, AreaCount> areas;
        tables::View view(access, "KEY");
        access.send("QUICKSCAN=on");
        int error = view.setToStart();
        while (error == tables::kNoError && (error = view.next()) == tables::kNoError) {
            const tables::Record& value = view.record();
            const std::int32_t area = value.int16("APPLICATION");
            const std::int16_t holder = value.int16("OPERATOR");
            if (area == app_ || value.int16("HASHNUMBER") != store::kLevelSlot ||
                existing.count(holder) == 0) {
                continue;
            }
            const std::int32_t level = value.int32("ACCESS");
            AreaCount& count = areas[area];
            if (level == store::kSupervisor) {
                ++count.supervisors;
                count.userIsSupervisor = count.userIsSupervisor || holder == user;
            } else if (level == store::kOperator || level == store::kInquirer) {
                ++count.otherUsers;
            }
        }
        access.send("QUICKSCAN=off");
        if (error != tables::kRecordNotAvailable) {
            showReadFailure(library_, access, store::lastErrorOf(view));
            return false;
        }
        for (const auto& [area, count] : areas) {
            if (count.userIsSupervisor && count.supervisors == 1 && count.otherUsers > 0) {
                showMessage(
                    library_,
                    mergeText(library_.text(store::kMessagesSection, kCantDeleteLastOtherKey,
                                            kCantDeleteLastOtherDefault),
                              areaName(area)),
                    library_.errorCaption());
                return false;
            }
        }
        return true;
    }

    // The name area `area` is registered under in the names table; its number when the table
    // holds none (or cannot be read).
    std::string areaName(std::int32_t area) {
        library_.acquireNamesTable();
        const auto name = core_.names().storedApplicationName(area);
        library_.release(SecurityTable::Names);
        return name.value ? *name.value : std::to_string(area);
    }

    // True when another user than `self` has `login` without regard to letter case: the login
    // finds the first such user, so a second one could never log in. The reading's error when
    // the operator table cannot be read.
    store::Reading<bool> loginTaken(std::string_view login, std::int16_t self) {
        const security::LoginMatcher matcher(login, library_.configuration().fieldKey);
        tables::View view(operators_, "KEY");
        store::Reading<bool> taken;
        int error = view.setToStart();
        while (!taken.value && error == tables::kNoError &&
               (error = view.next()) == tables::kNoError) {
            taken.value = view.record().int16("NUMBER") != self &&
                          matcher.matches(view.record().text("LOGIN"));
        }
        if (!taken.value && error != tables::kRecordNotAvailable) {
            taken.error = store::lastErrorOf(view);
        }
        return taken;
    }

    // The duplicate-login message; the focus goes back to the first field.
    void refuseDuplicateLogin() {
        showStandardMessage(library_, StandardMessage::DuplicateKeyError,
                            store::TableError{tables::kDuplicateKey, {}, 0}, kLoginKeyLabel);
        window_->setFocus(kFirstName);
    }

    // Standard message 32, "Confirm Delete", in the user's language: the one standard message
    // a user meets in his daily work.
    std::int32_t confirmDelete() {
        runtime::MessageBoxRequest request =
            store::standardMessageBox(StandardMessage::ConfirmDelete, {}, {});
        request.text = library_.text(store::kMessagesSection, kConfirmDeleteKey, request.text);
        request.caption =
            library_.text(store::kMessagesSection, kConfirmDeleteCaptionKey, request.caption);
        library_.labelButtons(request);
        return runtime::showMessageBox(request);
    }

    WindowResponse remove() {
        if (confirmDelete() != runtime::message_button::Ok) {
            return WindowResponse::Cancelled;
        }
        const std::int16_t number = operatorNumber();
        const std::string login = plainLogin();
        while (security::deleteOperator(library_) != 0) {
            if (showStandardMessage(library_, StandardMessage::RecordDeleteRetry, {}) !=
                runtime::message_button::Yes) {
                return WindowResponse::Cancelled;
            }
        }
        // What the policy kept of him goes with him (his number is never given again).
        core_.credentials().forget(number);
        recordUser("user deleted: ", number, login, store::kUserDeleted);
        return WindowResponse::Completed;
    }

    // The account audit's entry of a user added, changed or deleted.
    void recordUser(std::string_view what, std::int16_t number, std::string_view login,
                    std::int16_t action) {
        core_.audit().record(app_, security::AuditKind::Account,
                             std::string(what) + std::to_string(number) + " " +
                                 std::string(runtime::trimRight(login)),
                             0, action);
    }

    // --- insert and change: the window ---------------------------------------------------------

    WindowResponse edit() {
        runtime::WindowDefinition definition = userFormWindow();
        for (auto& control : definition.controls) {
            if (control.name == kWorkgroup) {
                control.picture = localPicture(control.picture);
            }
        }
        runtime::Window window(std::move(definition));
        window_ = &window;
        setUp();
        window.open();
        response_ = WindowResponse::Cancelled;
        while (const auto event = window.nextEvent()) {
            if (showAboutOnLogoClick(window, *event, core_)) {
                continue;
            }
            if (event->kind == EventKind::Accepted && event->control == kOkControl) {
                okPressed();
            } else if (event->kind == EventKind::Accepted && event->control == kLevel) {
                levelChosen();
            } else if (event->kind == EventKind::Accepted && event->control == kResetPassword) {
                resetPassword();
            } else if (event->kind == EventKind::Accepted && event->control == kUnlock) {
                unlock();
            } else if (event->kind == EventKind::Accepted && event->control == kCancelControl) {
                if (mayClose()) {
                    window.close();
                }
            } else if (event->kind == EventKind::CloseRequest &&
                       event->reason != runtime::CloseReason::Posted &&
                       event->reason != runtime::CloseReason::SystemShutdown && !mayClose()) {
                window.refuseClose();
            }
        }
        window_ = nullptr;
        if (response_ == WindowResponse::Completed) {
            complete();
            recordUser(request_ == WindowRequest::Insert ? "user added: " : "user changed: ",
                       operatorNumber(), plainLogin(),
                       request_ == WindowRequest::Insert ? store::kUserAdded : store::kUserChanged);
        }
        return response_;
    }

    // --- the password reset and the unlock ------------------------------------------------------

    // The Reset Password and Unlock buttons of change mode: the reset where the table set keeps
    // the policy, the unlock with the time the lock ends while the user's login is locked.
    void showAccountButtons() {
        runtime::Window& window = *window_;
        for (const std::string_view control :
             {kResetPassword, kUnlock, kLockedUntilPrompt, kLockedUntil}) {
            window.setHidden(control, true);
        }
        if (request_ != WindowRequest::Change) {
            return;
        }
        const store::Reading<bool> present = core_.policy().present();
        if (present.failed()) {
            showReadFailure(library_, library_.tables()[SecurityTable::Policy].table(),
                            present.error);
            return;
        }
        if (!present.value) {
            return;  // a table set without the policy: no reset it could force a change after
        }
        window.setHidden(kResetPassword, false);
        const store::Reading<std::int64_t> until = core_.lockOut().lockedUntil(login_);
        if (until.failed()) {
            showReadFailure(library_, library_.tables()[SecurityTable::LoginFailures].table(),
                            until.error);
            return;
        }
        if (until.value > 0) {
            window.setValue(kLockedUntil, localTimeText(until.value));
            for (const std::string_view control : {kUnlock, kLockedUntilPrompt, kLockedUntil}) {
                window.setHidden(control, false);
            }
        }
    }

    // True when the session's user may reset or unlock the user being changed: a Supervisor of
    // every area in which that user has a level. Otherwise (and after a failed read) a message.
    bool mayAdminister() {
        const store::Reading<security::AreaLevels> levels = security::storedLevels(library_);
        if (levels.failed()) {
            showReadFailure(library_, library_.tables()[SecurityTable::Access].table(),
                            levels.error);
            return false;
        }
        const std::int16_t supervisor =
            static_cast<std::int16_t>(core_.sessions().find(app_).operatorNumber);
        if (!security::supervisesEveryAreaOf(levels.value, supervisor, operatorNumber())) {
            security::showAccessRestricted(library_);
            return false;
        }
        return true;
    }

    void resetPassword() {
        if (!mayAdminister()) {
            return;
        }
        const store::Reading<security::PasswordRules> rules = core_.policy().rules();
        const store::Reading<bool> kept = core_.credentials().prepare();
        if (rules.failed() || kept.failed()) {
            showReadFailure(library_, library_.tables()[SecurityTable::Policy].table(),
                            rules.failed() ? rules.error : kept.error);
            return;
        }
        const std::string login = plainLogin();
        std::optional<ResetChoice> chosen = askResetPassword(core_, login, rules.value.maxLength);
        if (!chosen) {
            return;
        }
        const bool written = writeResetPassword(chosen->password, rules.value.history);
        if (written) {
            core_.audit().record(app_, security::AuditKind::Account,
                                 "password reset: user " + std::to_string(operatorNumber()), 0,
                                 store::kPasswordReset);
            showMessage(library_,
                        chosen->made ? mergeAll(library_.text(store::kMessagesSection,
                                                              kMadeShownKey, kMadeShownDefault),
                                                login, chosen->password)
                                     : mergeAll(library_.text(store::kMessagesSection,
                                                              kResetDoneKey, kResetDoneDefault),
                                                login, {}),
                        library_.securityCaption());
        }
        security::wipe(chosen->password);
    }

    // Writes a verifier of `password` over the user being changed, as he is stored now, with
    // the mark that forces its change, in one write transaction. False after a message.
    bool writeResetPassword(const std::string& password, std::int32_t keep) {
        std::string verifier;
        try {
            verifier = security::createVerifier(password);
        } catch (const std::system_error& error) {
            store::showStandardMessage(StandardMessage::UpdateOperationError,
                                       store::systemErrorOf(error), "wd_operators");
            return false;
        }
        const std::int16_t number = operatorNumber();
        const std::int64_t now = core_.policy().now();
        store::TableError failure;
        const bool written = security::inWriteTransaction(operators_, [&] {
            if (operators_.reget(rememberedPosition_) != tables::kNoError ||
                operatorNumber() != number) {
                failure = store::lastErrorOf(operators_);
                return false;
            }
            record().setText("PASSWORD", verifier);
            if (operators_.put() != tables::kNoError) {
                failure = store::lastErrorOf(operators_);
                return false;
            }
            return core_.credentials().recordPasswordSet(
                number, password, store::kResetPasswordMark, keep, now, failure);
        });
        security::wipe(verifier);
        if (!written) {
            store::showStandardMessage(
                StandardMessage::UpdateOperationError,
                failure.number == tables::kNoError ? store::lastErrorOf(operators_) : failure,
                "wd_operators");
        }
        return written;
    }

    void unlock() {
        if (!mayAdminister()) {
            return;
        }
        store::TableError failure;
        if (!core_.lockOut().unlock(login_, failure)) {
            showStandardMessage(library_, StandardMessage::UpdateOperationError, failure,
                                "wd_operators");
            return;
        }
        core_.audit().record(app_, security::AuditKind::Account,
                             "unlocked: user " + std::to_string(operatorNumber()), 0,
                             store::kAccountUnlocked);
        for (const std::string_view control : {kUnlock, kLockedUntilPrompt, kLockedUntil}) {
            window_->setHidden(control, true);
        }
    }

    void setUp() {
        runtime::Window& window = *window_;
        window.setTitle(library_.text(kUserFormSection, kTitleKey, kTitleDefault) + " " +
                        std::string(runtime::trimRight(core_.names().applicationName(app_))));
        for (const auto& [control, key] : kTextKeys) {
            lookUpText(window, library_, control, kUserFormSection, key);
        }
        window.setFormat(kDefaultAccess, localListFormat(window.format(kDefaultAccess),
                                                         kUserFormSection, "listFormat"));
        std::vector<runtime::ListRow> rows;
        for (const Choice& choice : choices_) {
            rows.push_back({runtime::padRight(choice.text, kChoiceWidth),
                            std::to_string(choice.operatorNumber)});
        }
        window.setRows(kDefaultAccess, std::move(rows));
        window.setHighlightedRow(kDefaultAccess, defaultAccessRow_);
        window.setValue(kFirstName, runtime::trimRight(record().text("FIRSTNAME")));
        window.setValue(kSurname, runtime::trimRight(record().text("SURNAME")));
        window.setValue(kLoginControl, login_);
        window.setValue(kLevel, level_);
        window.setValue(kWorkgroup, std::to_string(storedWorkgroup_));
        window.setText(kStatus, request_ == WindowRequest::Insert
                                    ? library_.text(kUserFormSection, kAddingKey, kAdding)
                                    : library_.text(kUserFormSection, kChangingKey, kChanging));
        if (firstSupervisor_) {
            window.setEnabled(kLevel, false);
            window.setHidden(kDefaultAccessPrompt, true);
            window.setHidden(kDefaultAccess, true);
        }
        if (request_ == WindowRequest::Change && supervisors_ <= 1 &&
            level_ == store::kSupervisorName) {
            window.setEnabled(kOperatorRadio, false);
            window.setEnabled(kInquirerRadio, false);
        }
        enableDefaultAccess(level_ == store::kOperatorName);
        showAccountButtons();
        applyAppearance(window, core_);
        window.setFocus(kFirstName);
    }

    void enableDefaultAccess(bool enabled) {
        window_->setEnabled(kDefaultAccessPrompt, enabled);
        window_->setEnabled(kDefaultAccess, enabled);
    }

    void levelChosen() {
        // The text needs a variable of its own because the trimmed view below points into it.
        const std::string value = window_->value(kLevel);
        const std::string_view chosen = runtime::trimRight(value);
        // Choosing Inquirer matches neither branch and leaves the list enabled or disabled as it
        // was.
        if (chosen == store::kSupervisorName || chosen == store::kNoAccessName) {
            enableDefaultAccess(false);
        } else if (chosen == store::kOperatorName) {
            enableDefaultAccess(true);
        }
    }

    void refocus(std::string_view control) {
        window_->setFocus(control);
        window_->beep();
    }

    // True when the first name or surname differs from the user as the form found him.
    bool namesChanged() const {
        // Blanks at the end are ignored because a stored field may be padded while the entry is
        // not.
        return !runtime::equalIgnoringTrailingBlanks(window_->value(kFirstName),
                                                     original_->text("FIRSTNAME")) ||
               !runtime::equalIgnoringTrailingBlanks(window_->value(kSurname),
                                                     original_->text("SURNAME"));
    }

    // Cancel, Escape or the close box: true when the window may close now.
    bool mayClose() {
        if (response_ == WindowResponse::Completed || !namesChanged()) {
            return true;
        }
        const std::int32_t answer =
            showStandardMessage(library_, StandardMessage::UpdateCancelled, {});
        if (answer == runtime::message_button::Yes) {
            okPressed();
            return false;
        }
        if (answer == runtime::message_button::No) {
            return true;
        }
        window_->setFocus(kFirstName);
        return false;
    }

    // The workgroup typed, when it is a number of the 16-bit range; otherwise a message.
    std::optional<std::int16_t> workgroup() {
        const auto& picture = window_->definition().control(kWorkgroup).picture;
        const auto value = runtime::parseNumber(picture, window_->value(kWorkgroup));
        if (value && *value >= -32768 && *value <= 32767) {
            return static_cast<std::int16_t>(*value);
        }
        refuseWorkgroup();
        return std::nullopt;
    }

    void refuseWorkgroup() {
        showMessage(
            library_,
            library_.text(store::kMessagesSection, kWorkgroupRangeKey, kWorkgroupRangeDefault),
            library_.securityCaption());
        window_->setFocus(kWorkgroup);
    }

    void okPressed() {
        runtime::Window& window = *window_;
        for (const std::string_view required : {kFirstName, kSurname, kLoginControl}) {
            if (runtime::trimRight(window.value(required)).empty()) {
                refocus(required);
                return;
            }
        }
        record().setText("FIRSTNAME", window.value(kFirstName));
        record().setText("SURNAME", window.value(kSurname));
        const std::string login(runtime::trimRight(window.value(kLoginControl)));
        record().setText("LOGIN", core_.scrambleField(login).substr(0, store::kLoginWidth));
        if (const auto failed = window.validate()) {
            if (runtime::equalsIgnoringAsciiCase(*failed, kWorkgroup)) {
                refuseWorkgroup();  // letters, say: the same word as for a number out of range
            } else {
                refocus(*failed);
            }
            return;
        }
        const auto group = workgroup();
        if (!group) {
            return;
        }
        workgroup_ = *group;
        const bool written = request_ == WindowRequest::Insert ? add(login) : change(login);
        if (written) {
            response_ = WindowResponse::Completed;
            finalLevel_ = window.value(kLevel);
            finalDefaultAccessRow_ = window.highlightedRow(kDefaultAccess);
            window.close();
        }
    }

    // Adds the new user with his number and first password in one write transaction, so that
    // no other program ever sees him without them.
    bool add(const std::string& login) {
        std::string verifier;
        try {
            verifier = security::createVerifier(login);
        } catch (const std::system_error& error) {
            // No first password can be made for him, so he is not added; the form stays open.
            showStandardMessage(library_, StandardMessage::RecordInsertError,
                                store::systemErrorOf(error));
            return false;
        }
        // His first password is marked as the one the form gave (the policy may make him change
        // it), in the transaction that adds him.
        const store::Reading<security::PasswordRules> rules = core_.policy().rules();
        const store::Reading<bool> kept = core_.credentials().prepare();
        if (rules.failed() || kept.failed()) {
            security::wipe(verifier);
            showReadFailure(library_, library_.tables()[SecurityTable::Policy].table(),
                            rules.failed() ? rules.error : kept.error);
            return false;
        }
        const std::int64_t now = core_.policy().now();
        store::TableError failure;
        std::string refusingKey;
        const bool added = security::inWriteTransaction(operators_, [&] {
            // Inside the transaction, so that no other program adds the login meanwhile.
            const store::Reading<bool> taken = loginTaken(login, store::kNoOperator);
            if (taken.failed() || taken.value) {
                failure =
                    taken.failed() ? taken.error : store::TableError{tables::kDuplicateKey, {}, 0};
                refusingKey = "LOGINKEY";
                return false;
            }
            record().setText("PASSWORD", "");
            record().setInt16("NUMBER", store::kNoOperator);
            if (operators_.add() != tables::kNoError) {
                failure = store::lastErrorOf(operators_);
                refusingKey = operators_.duplicateKey();
                return false;
            }
            const std::int32_t number = operators_.recordNumber();
            if (number > kLastOperatorNumber) {
                failure = store::TableError{tables::kDriverError, "Operator numbers are used up",
                                            kLastOperatorNumber};
                return false;
            }
            record().setText("PASSWORD", verifier);
            record().setInt16("NUMBER", static_cast<std::int16_t>(number));
            if (operators_.put() != tables::kNoError) {
                failure = store::lastErrorOf(operators_);
                return false;
            }
            return core_.credentials().recordPasswordSet(static_cast<std::int16_t>(number), login,
                                                         store::kFirstPasswordMark,
                                                         rules.value.history, now, failure);
        });
        security::wipe(verifier);
        if (added) {
            return true;
        }
        record().setText("PASSWORD", "");
        record().setInt16("NUMBER", store::kNoOperator);
        if (failure.number == tables::kDuplicateKey) {
            showStandardMessage(
                library_, StandardMessage::DuplicateKeyError, failure,
                tables::sameName(refusingKey, "KEY") ? kNameKeyLabel : kLoginKeyLabel);
            window_->setFocus(kFirstName);
        } else if (refusingKey == "LOGINKEY") {
            showReadFailure(library_, operators_, failure);  // the login could not be looked for
        } else {
            showStandardMessage(library_, StandardMessage::RecordInsertError,
                                failure.number == 0 ? store::lastErrorOf(operators_) : failure);
        }
        return false;
    }

    // Writes the changed user; after a failure the user may write again, close or go on
    // editing. A write again takes the record as it is stored now and puts the form's fields
    // on it, so that a change made by another program is not reported a second time. A new
    // login that another user has in another letter case is refused; a login kept as it was
    // passes, also in a table set that holds such a pair already.
    bool change(const std::string& login) {
        if (login != runtime::trimRight(login_)) {
            const store::Reading<bool> taken = loginTaken(login, operatorNumber());
            if (taken.failed()) {
                showReadFailure(library_, operators_, taken.error);
                return false;
            }
            if (taken.value) {
                refuseDuplicateLogin();
                return false;
            }
        }
        while (security::updateOperator(library_) != 0) {
            const std::int32_t answer =
                showStandardMessage(library_, StandardMessage::RecordUpdateRetry, {});
            if (answer == runtime::message_button::No) {
                window_->close();
                return false;
            }
            if (answer != runtime::message_button::Yes) {
                window_->setFocus(kFirstName);
                return false;
            }
            const tables::Record edited = record();
            reread();
            for (const std::string_view field : {"LOGIN", "FIRSTNAME", "SURNAME"}) {
                record().setText(field, edited.text(field));
            }
        }
        return true;
    }

    // After the user is written: his level, default access and workgroup in this application.
    void complete() {
        const std::int16_t number = operatorNumber();
        // A changed user whose stored level is none of the four shows no radio; unless one was
        // chosen, his level stays as stored instead of falling to No Access.
        if (request_ != WindowRequest::Change || !runtime::trimRight(finalLevel_).empty()) {
            core_.access().set(app_, number, store::kLevelSlot, levelOf(finalLevel_));
        }
        // By the entry chosen: its place and operator number, whatever text it shows.
        const int row = finalDefaultAccessRow_;
        if (row >= 1 && row <= static_cast<int>(choices_.size())) {
            const Choice& chosen = choices_[static_cast<std::size_t>(row - 1)];
            if (row == kAllAccessRow && chosen.operatorNumber == 0) {
                core_.access().set(app_, number, store::kDefaultAccessSlot, store::kSupervisor);
            } else if (row == kNoAccessRow && chosen.operatorNumber == 0) {
                core_.access().set(app_, number, store::kDefaultAccessSlot, store::kNoAccess);
            } else {
                core_.access().copy(app_, number, chosen.operatorNumber);
            }
        }
        core_.access().setWorkgroup(app_, number, workgroup_);
    }

    security::SecurityCore& core_;
    security::LibraryState& library_;
    std::int32_t app_;
    tables::Table& operators_;
    // Null except while edit runs its window.
    runtime::Window* window_ = nullptr;

    WindowRequest request_ = WindowRequest::None;
    WindowResponse response_ = WindowResponse::Cancelled;
    std::vector<Choice> choices_;
    std::string rememberedPosition_;
    std::string rememberedLogin_;
    std::string login_;
    int defaultAccessRow_ = kAllAccessRow;
    std::string level_;
    bool firstSupervisor_ = false;
    int supervisors_ = 0;
    std::int32_t storedWorkgroup_ = 0;  // the changed user's, as read when the form started
    std::optional<tables::Record> original_;
    std::int16_t workgroup_ = 0;
    std::string finalLevel_;
    int finalDefaultAccessRow_ = 0;
};

}  // namespace

runtime::WindowDefinition userFormWindow() {
    using namespace runtime;
    WindowDefinition window;
    window.name = "WD_OPERATORFORM$FORMWINDOW";
    window.title = "Update Users";
    window.rect = {0, 0, 318, 155};
    auto firstName = entry(std::string(kFirstName), {66, 8, 90, 12}, "@s20");
    firstName.required = true;
    auto surname = entry(std::string(kSurname), {66, 24, 90, 12}, "@s20");
    surname.required = true;
    auto login = entry(std::string(kLoginControl), {66, 40, 45, 12}, "@s8");
    login.required = true;
    auto inquirer = radio(std::string(kInquirerRadio), "Inquirer", std::string(kLevel),
                          std::string(store::kInquirerName), {16, 108, 80, 10});
    inquirer.hidden = true;
    window.controls = {
        prompt("?pFirstName", "&First Name", {8, 10, 54, 10}),
        firstName,
        prompt("?pSurname", "&Surname", {8, 26, 54, 10}),
        surname,
        prompt("?pLogin", "&Login ", {8, 42, 54, 10}),
        textString("?String2", "first password.", {118, 48, 90, 9}),
        login,
        textString("?String1", "This is also the", {118, 39, 90, 9}),
        optionGroup(std::string(kLevel), "Le&vel", {8, 60, 96, 60}),
        radio(std::string(kSupervisorRadio), "Supervisor ", std::string(kLevel),
              std::string(store::kSupervisorName), {16, 72, 80, 10}),
        radio(std::string(kOperatorRadio), "Operator", std::string(kLevel),
              std::string(store::kOperatorName), {16, 84, 80, 10}),
        inquirer,
        radio("?NoAccess", "No Access", std::string(kLevel), std::string(store::kNoAccessName),
              {16, 96, 80, 10}),
        prompt(std::string(kDefaultAccessPrompt), "&Default Access", {116, 62, 80, 10}),
        dropList(std::string(kDefaultAccess), {116, 72, 80, 60}, "80L@s12@"),
        // The prompt stands before its entry, so that its access letter leads to it.
        prompt("?pWorkGroup", "&Workgroup", {116, 92, 80, 10}),
        entry(std::string(kWorkgroup), {116, 102, 40, 12}, "@n-6"),
        button(std::string(kResetPassword), "Reset &Password", {206, 62, 102, 15}),
        button(std::string(kUnlock), "&Unlock", {206, 80, 102, 15}),
        prompt(std::string(kLockedUntilPrompt), "Locked until", {206, 98, 102, 9}),
        display(std::string(kLockedUntil), {206, 108, 102, 12}, "@s30"),
        defaultButton(std::string(kOkControl), "&OK", {206, 132, 47, 16}),
        button(std::string(kCancelControl), "&Cancel", {261, 132, 47, 16}),
        clickRegion(std::string(kLogoRegionControl), {8, 132, 18, 16}),
        image(std::string(kLogoControl), {8, 132, 18, 16}, std::string(kProductIcon)),
        textString(std::string(kStatus), "", {32, 136, 112, 10}),
    };
    return window;
}

// The form object lives for this one call, so nothing is carried over from one user to the next.
void runUserForm(security::SecurityCore& core, std::int32_t app) {
    UserForm(core, app).run();
}

}  // namespace warden::dialogs
