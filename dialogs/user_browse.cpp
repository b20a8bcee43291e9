// The user browse; see user_browse.h.
#include "dialogs/user_browse.h"

#include <array>
#include <string>

#include "dialogs/browse_list.h"
#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "runtime/text/text.h"
#include "runtime/windows/window.h"
#include "security/scrambler.h"
#include "store/security_tables.h"

namespace warden::dialogs {
namespace {

using runtime::EventKind;
using runtime::KeyCode;

// The title: this text, a blank and the application's name.
constexpr std::string_view kTitleDefault = "Browse Users -";
// Used for both audit entries of operatorBrowse, the refusal and the opening, so the two differ
// only in their kind and action.
constexpr std::string_view kWindowDescription = "wd_OperatorBrowse";
constexpr std::size_t kLoginCodeWidth = 12;
constexpr std::size_t kLevelNameWidth = 10;

// The entry's fields, as the list's six columns show them: first name, surname, plain login,
// level name, workgroup and a blank filler.
enum Field : std::size_t { kFirstName, kSurname };

// The level names the Level column shows, in the user's language (keys of the browse's
// section), for the levels 0 to 3.
struct LevelKey {
    // Looked up in the browse's section; the built-in store::levelName is the text used as
    // default.
    std::string_view key;
    std::int32_t level;
};
// The constructor files each name under its level, so the order here is free, but a level must
// stay within 0 to 3: it indexes the four places of levelNames_ without a check.
constexpr LevelKey kLevelKeys[] = {{"NoAccess", store::kNoAccess},
                                   {"Inquirer", store::kInquirer},
                                   {"Operator", store::kOperator},
                                   {"Supervisor", store::kSupervisor}};

// Connects the browse list with the operator table: turns a stored user into a row of texts, and
// puts a row's names back into the table's record buffer when the list needs its place again.
class UserBrowseHooks final : public BrowseHooks {
  public:
    UserBrowseHooks(security::SecurityCore& core, std::int32_t app)
        : core_(core),
          app_(app),
          buffer_(core.library().tables()[store::SecurityTable::Operators].table().record()) {
        // The names are looked up once, here, so that building a row needs no further text lookup
        // for its level.
        for (const LevelKey& level : kLevelKeys) {
            levelNames_[static_cast<std::size_t>(level.level)] =
                core.library().text(kUserBrowseSection, level.key, store::levelName(level.level));
        }
    }

    // The order of the returned texts must match the columns of the list format in
    // userBrowseWindow and the places in Field, which restoreFromEntry reads by index.
    runtime::ListRow buildEntry(const tables::Record& record) override {
        const std::int16_t number = record.int16("NUMBER");
        // A stored level outside 0 to 3 (a level record holding every right) has no name and
        // shows blank, whatever the row built before showed.
        const std::int32_t stored = core_.access().get(app_, number, store::kLevelSlot);
        // The range is tested before the cast and the indexing: a stored 2 shows levelNames_[2],
        // the Operator name, while 4 or -1 would reach outside the array and gives an empty text
        // instead.
        const std::string_view level =
            stored >= store::kNoAccess && stored <= store::kSupervisor
                ? std::string_view(levelNames_[static_cast<std::size_t>(stored)])
                : std::string_view();
        // The login is stored scrambled and is made readable with the configuration's field key;
        // the record itself stays as it was read.
        const std::string login =
            security::plainLogin(record.text("LOGIN"), core_.library().configuration().fieldKey);
        const std::int32_t workgroup = core_.access().workgroup(app_, number);
        return {record.text("FIRSTNAME"),
                record.text("SURNAME"),
                runtime::padRight(login, kLoginCodeWidth),
                runtime::padRight(level, kLevelNameWidth),
                std::to_string(workgroup),
                " "};
    }

    // The names locate the page again; every button re-reads the whole record first.
    void restoreFromEntry(const PageEntry& entry) override {
        // Only the two names are set; the other fields of the buffer keep what they held, so the
        // record must not be written or judged from this state.
        buffer_.setText("FIRSTNAME", entry.fields[kFirstName]);
        buffer_.setText("SURNAME", entry.fields[kSurname]);
    }

  private:
    security::SecurityCore& core_;
    std::int32_t app_;
    // A reference to the operator table's own record, not a copy: setting a field here changes
    // what the table's next operation by key sees.
    tables::Record& buffer_;
    std::array<std::string, 4> levelNames_;
};

// The keys the list reports, and the typed characters: with an empty page only Insert works.
void listKey(runtime::Window& window, BrowseList& list, const runtime::Key& key) {
    // Stands before the test for an empty page, so that the first user can be added to an empty
    // list.
    if (key.code == KeyCode::Insert && key.modifiers == runtime::kNoModifier) {
        window.pressButton(kInsertButton);
    } else if (!list.pageEmpty()) {
        if (key.code == KeyCode::DoubleClick ||
            (key.code == KeyCode::Enter && key.modifiers == runtime::kCtrl)) {
            window.pressButton(kChangeButton);
        } else if (key.code == KeyCode::Delete && key.modifiers == runtime::kNoModifier) {
            window.pressButton(kDeleteButton);
        } else {
            // Every other key ends here, also Delete with a modifier; its character goes to the
            // locator.
            list.locator(key.character);
        }
    }
    // Runs after each key, also one that did nothing on an empty page.
    list.postNewSelection();
}

}  // namespace

runtime::WindowDefinition userBrowseWindow() {
    using namespace runtime;
    WindowDefinition window;
    window.name = "WD_OPERATORBROWSE$BROWSEWINDOW";
    window.title = "Browse Users";
    window.rect = {0, 0, 350, 163};
    // Six columns, one for each text of buildEntry; the last, without a heading, takes the blank
    // filler.
    auto list = listControl(std::string(kListControl), "Browsing Records", {5, 10, 339, 121},
                            "90L~First Name~@s20@85L~Surname~@S20@55L(4)~Login Code~@s8@"
                            "46L~Level~@s10@55R(20)~Work Group~L(0)@n6@4R(4)@s1@");
    // The list reports these keys as its own events, which listKey turns into button presses; a
    // key added here needs a branch there, or it goes to the locator.
    list.alertKeys = {plainKey(KeyCode::Insert), plainKey(KeyCode::Delete),
                      ctrlKey(KeyCode::Enter)};
    auto insert = button(std::string(kInsertButton), "&Insert", {5, 140, 47, 17});
    insert.shortcut = plainKey(KeyCode::Insert);
    auto change = defaultButton(std::string(kChangeButton), "&Change", {69, 140, 47, 17});
    change.shortcut = ctrlKey(KeyCode::Enter);
    auto remove = button(std::string(kDeleteButton), "&Delete", {134, 140, 47, 17});
    remove.shortcut = plainKey(KeyCode::Delete);
    auto select = button(std::string(kSelectButton), "&Select", {111, 127, 18, 12});
    select.shortcut = plainKey(KeyCode::Enter);
    window.controls = {
        list,
        clickRegion(std::string(kLogoRegionControl), {332, 148, 18, 16}),
        insert,
        change,
        remove,
        select,
        // "C&lose": Alt+C is Change's.
        button(std::string(kCloseButton), "C&lose", {271, 140, 47, 17}),
        image(std::string(kLogoControl), {331, 147, 18, 16}, std::string(kProductIcon)),
    };
    return window;
}

// Checks the right, records the opening, then runs the window. Each early return must first finish
// the handover with Cancelled, because the request has been taken by then.
void operatorBrowse(security::SecurityCore& core, std::int32_t app) {
    security::LibraryState& library = core.library();
    const security::WindowRequest request = library.handover().take();
    // Tested for equality, so any other value returned, not just a lower level, is refused.
    if (core.access().get(app, 0, store::kLevelSlot) != store::kSupervisor) {
        security::showAccessRestricted(library);
        core.audit().record(app, security::AuditKind::SecurityEvents, kWindowDescription, 0,
                            store::kAccessDenied);
        library.handover().finish(security::WindowResponse::Cancelled);
        return;
    }
    if (!core.audit().record(app, security::AuditKind::Activity, kWindowDescription, 0,
                             store::kWindowOpened)) {
        // The area requires the entry of every window opened, and it could not be written.
        library.handover().finish(security::WindowResponse::Cancelled);
        return;
    }
    // The list works on the window and the hooks, so both are declared before it and outlive it.
    runtime::Window window(userBrowseWindow());
    UserBrowseHooks hooks(core, app);
    BrowseList list(core, window, hooks, BrowseSetup{std::string(kListControl), app, true, true},
                    request);
    // The name's trailing blanks are cut: "Sales   " gives "Browse Users - Sales" with the default
    // text.
    window.setTitle(library.text(kUserBrowseSection, kTitleKey, kTitleDefault) + " " +
                    std::string(runtime::trimRight(core.names().applicationName(app))));
    lookUpText(window, library, kListControl, kUserBrowseSection, "?ListMsg");
    // The window's own format is passed in as the starting point, so this must follow the window's
    // construction.
    window.setFormat(kListControl, localListFormat(window.format(kListControl), kUserBrowseSection,
                                                   "?ListFormat"));
    // Section and key are the same for these four captions; the number alone tells them apart.
    lookUpCaption(window, library, kInsertButton, "Button", "Button", 2);
    lookUpCaption(window, library, kChangeButton, "Button", "Button", 5);
    lookUpCaption(window, library, kDeleteButton, "Button", "Button", 3);
    lookUpCaption(window, library, kSelectButton, "Button", "Button", 1);
    lookUpText(window, library, kCloseButton, kUserBrowseSection, "?Close");
    applyAppearance(window, core);
    window.open();
    while (const auto event = window.nextEvent()) {
        // The order matters: a click on the logo is taken first, then the list gets the event, and
        // only what both leave alone can reach listKey.
        if (showAboutOnLogoClick(window, *event, core) || list.handle(*event)) {
            continue;
        }
        if (event->kind == EventKind::Key && event->control == kListControl) {
            listKey(window, list, event->key);
        }
    }
    // Reached only after a browse that opened, while the window and the hooks still exist.
    list.closeDown();
}

}  // namespace warden::dialogs
