// The user picker; see user_picker.h.
#include "dialogs/user_picker.h"

#include <charconv>
#include <string>

#include "dialogs/browse_list.h"
#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "runtime/windows/window.h"
#include "store/security_tables.h"

namespace warden::dialogs {
namespace {

using runtime::EventKind;

// The entry's fields: first name, surname (both shown), the operator number (hidden).
enum Field : std::size_t { kFirstName, kSurname, kNumber };

// Translates between list entries and the operator record buffer. An entry carries just three
// fields, so after a restore the buffer is good for the names and NUMBER; its other fields keep
// whatever they held.
class PickerHooks final : public BrowseHooks {
  public:
    explicit PickerHooks(tables::Record& buffer) : buffer_(buffer) {}

    // The order must match the Field enum, because restoreFromEntry reads the entry back by those
    // indexes.
    runtime::ListRow buildEntry(const tables::Record& record) override {
        return {record.text("FIRSTNAME"), record.text("SURNAME"),
                std::to_string(record.int16("NUMBER"))};
    }

    void restoreFromEntry(const PageEntry& entry) override {
        buffer_.setText("FIRSTNAME", entry.fields[kFirstName]);
        buffer_.setText("SURNAME", entry.fields[kSurname]);
        const std::string& number = entry.fields[kNumber];
        // std::from_chars leaves the value untouched when it fails, so text without a leading
        // number, or one beyond 32767 such as 40000, gives 0.
        std::int16_t value = 0;
        std::from_chars(number.data(), number.data() + number.size(), value);
        buffer_.setInt16("NUMBER", value);
    }

  private:
    // The same record from which runUserPicker reads NUMBER on Select; it is not owned here and
    // must outlive the hooks.
    tables::Record& buffer_;
};

}  // namespace

runtime::WindowDefinition userPickerWindow() {
    using namespace runtime;
    WindowDefinition window;
    window.name = "WD_PICKOPERATOR$WINDOW";
    window.title = "List of Users";
    window.rect = {0, 0, 190, 166};
    // The list format describes two columns, fields 0 and 1 of an entry, so field 2, the number,
    // is carried along without being shown. The click region and the logo share one rectangle,
    // which ends at 189 of 190 across and 166 of 166 down.
    window.controls = {
        listControl(std::string(kListControl), "Browsing Records", {10, 7, 169, 113},
                    "91L~First Name~@s20@80L~Surname~@S20@"),
        clickRegion(std::string(kLogoRegionControl), {171, 150, 18, 16}),
        image(std::string(kLogoControl), {171, 150, 18, 16}, std::string(kProductIcon)),
        defaultButton(std::string(kSelectButton), "&Select", {38, 132, 47, 17}),
        button(std::string(kCancelControl), "Cancel", {105, 132, 47, 17}),
        textString("?String1", "Selected user will get Supervisor status", {13, 153, 0, 0}),
    };
    return window;
}

void runUserPicker(security::SecurityCore& core, std::int32_t app) {
    security::LibraryState& library = core.library();
    const security::WindowRequest request = library.handover().take();
    runtime::Window window(userPickerWindow());
    tables::Record& buffer = library.tables()[store::SecurityTable::Operators].table().record();
    PickerHooks hooks(buffer);
    // The list works on the window and the hooks, so both are declared before it and destroyed
    // after it.
    BrowseList list(core, window, hooks, BrowseSetup{std::string(kListControl), app}, request);
    // Texts and list format are replaced before the window opens, so the defaults never appear
    // first.
    lookUpText(window, library, kListControl, kUserPickerSection, "?ListMsg");
    window.setTitle(library.text(kUserPickerSection, kTitleKey, window.definition().title));
    lookUpText(window, library, "?String1", kUserPickerSection, "?String1");
    lookUpCaption(window, library, kSelectButton, "Button", "Button", 1);
    lookUpCaption(window, library, kCancelControl, "ClaEnv", "CLABUTTON", 7);
    window.setFormat(kListControl, localListFormat(window.format(kListControl), kUserPickerSection,
                                                   "?ListFormat"));
    applyAppearance(window, core);
    window.open();
    while (const auto event = window.nextEvent()) {
        // The logo test comes first, and an event that either call reports as handled skips the
        // picker's own handling below.
        if (showAboutOnLogoClick(window, *event, core) || list.handle(*event)) {
            continue;
        }
        if (event->kind == EventKind::Key && event->control == kListControl) {
            if (list.pageEmpty()) {
                continue;
            }
            if (event->key.code == runtime::KeyCode::DoubleClick) {
                list.postNewSelection();
            } else {
                list.locator(event->key.character);
            }
        } else if (event->kind == EventKind::Accepted && event->control == kSelectButton) {
            if (list.pageEmpty()) {
                continue;  // nobody to make Supervisor: operator number 0 is no user
            }
            // Grants the level for this application only, to the number now in the buffer.
            if (!core.access().set(app, buffer.int16("NUMBER"), store::kLevelSlot,
                                   store::kSupervisor)) {
                continue;  // the failed write was shown: nobody was made Supervisor
            }
            // Set only after the write succeeded, since the caller takes Completed as proof that a
            // Supervisor exists.
            list.setResponse(security::WindowResponse::Completed);
            window.requestClose();
            list.reloadHighlightedRecord();
        } else if (event->kind == EventKind::Accepted && event->control == kCancelControl) {
            window.requestClose();
            list.reloadHighlightedRecord();
        }
    }
    // Reached however the loop ended, by Select, Cancel or closing the window.
    list.closeDown();
}

}  // namespace warden::dialogs
