// The access grid; see access_grid.h.
#include "dialogs/access_grid.h"

#include <algorithm>
#include <string>

#include "dialogs/browse_list.h"
#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "runtime/text/text.h"
#include "runtime/windows/window.h"
#include "store/security_tables.h"

namespace warden::dialogs {
namespace {

using runtime::EventKind;
using runtime::KeyCode;

// The marks the audit entry writes, which readers of the trail parse: never translated.
constexpr std::string_view kYes = "Yes";
constexpr std::string_view kNo = "No";
// These widths match the pictures in accessGridWindow: @s40@ for the name and @s5@ for each cell.
constexpr std::size_t kUserNameWidth = 40;
constexpr std::size_t kCellWidth = 5;
// The longer mark, Yes, has three characters, so No is padded and audit entries keep one layout.
constexpr std::size_t kMarkWidth = 3;

// The entry's fields: the user name, the eight cells (all shown), then the operator number,
// surname and first name (hidden).
enum Field : std::size_t { kUserName = 0, kFirstCell = 1, kNumber = 9, kSurname, kFirstName };

std::string_view mark(bool set) {
    return set ? kYes : kNo;
}

// The last column that may be current: the user name and the right columns that have a code.
int lastCodedColumn(std::int32_t mask) {
    int last = 1;
    for (std::size_t right = 0; right < kRightColumns; ++right) {
        if ((mask & (std::int32_t{1} << right)) != 0) {
            last = static_cast<int>(right) + 2;
        }
    }
    return last;
}

class AccessGrid {
  public:
    AccessGrid(security::SecurityCore& core, std::int32_t app, std::int32_t procedure,
               const ColumnCodes& codes, const AccessGridHooks& hooks, runtime::Window& window,
               BrowseList& list)
        : core_(core),
          app_(app),
          procedure_(procedure),
          codes_(codes),
          hooks_(hooks),
          window_(window),
          list_(list),
          buffer_(core.library().tables()[store::SecurityTable::Operators].table().record()) {}

    void run() {
        while (const auto event = window_.nextEvent()) {
            // The logo and the list get each event first; only what neither of them takes is
            // looked at below.
            if (showAboutOnLogoClick(window_, *event, core_) || list_.handle(*event)) {
                continue;
            }
            if (event->kind == EventKind::Key) {
                key(*event);
            } else if (event->kind == EventKind::Accepted && event->control == kOkControl) {
                list_.reloadHighlightedRecord();
                // Only asks for the close; the loop goes on until nextEvent gives nothing.
                window_.requestClose();
            }
        }
    }

  private:
    void key(const runtime::WindowEvent& event) {
        const bool onList = event.control == kListControl;
        const runtime::Key& key = event.key;
        const bool toggleKey =
            (key.code == KeyCode::F8 && key.modifiers == runtime::kCtrl) ||
            (key.code == KeyCode::Space && key.modifiers == runtime::kNoModifier);
        if (!onList) {
            return;
        }
        if ((key.code == KeyCode::Left || key.code == KeyCode::Right) &&
            key.modifiers == runtime::kNoModifier) {
            moveCurrentColumn(key.code == KeyCode::Right ? 1 : -1);
            return;
        }
        if (list_.pageEmpty()) {
            return;
        }
        if (toggleKey || key.code == KeyCode::DoubleClick) {
            toggle();
        } else {
            list_.locator(key.character);
        }
        list_.postNewSelection();
    }

    // Left and Right: the current column (the one Space and Ctrl+F8 toggle) moves among the user
    // name and the right columns that have a code.
    void moveCurrentColumn(int step) {
        const int current = std::max(window_.lastClickedColumn(kListControl), 1);
        window_.setCurrentColumn(kListControl,
                                 std::clamp(current + step, 1, lastCodedColumn(codes_.mask)));
    }

    // Turns the right of the current column of the highlighted user on or off.
    void toggle() {
        const int column = window_.lastClickedColumn(kListControl);
        if (column < 2) {
            return;  // the user name
        }
        const std::int32_t bit = std::int32_t{1} << (column - 2);
        if (column - 1 > static_cast<int>(kRightColumns) || (codes_.mask & bit) == 0) {
            return;  // a right column without a code
        }
        if (!list_.reloadHighlightedRecord()) {
            // Another program deleted him: the buffer's login is then somebody else's, whom the
            // audit entry would name. The page is refreshed without him.
            list_.refreshPage(BrowseList::RefreshMode::InPlace);
            return;
        }
        const std::int16_t number = buffer_.int16("NUMBER");
        // The stored rights, not the page's: a value that cannot be read is not toggled (a
        // toggle of 0 would write the one bit over the rights he has).
        const store::Reading<std::int32_t> value = core_.access().read(app_, number, procedure_);
        if (value.failed()) {
            showReadFailure(core_.library(),
                            core_.library().tables()[store::SecurityTable::Access].table(),
                            value.error);
            return;
        }
        const bool set = (value.value & bit) == 0;
        const std::int32_t newValue = set ? value.value + bit : value.value - bit;
        if (!core_.access().set(app_, number, procedure_, newValue)) {
            return;  // the failed write was shown; the page and the trail stay as they were
        }
        const std::string login = buffer_.text("LOGIN");
        if (!core_.audit().record(app_, security::AuditKind::SecurityEvents,
                                  login + " " + std::to_string(column - 1) + "  " +
                                      runtime::padRight(mark(set), kMarkWidth),
                                  procedure_, store::kAccessChanged)) {
            // The area requires the entry of every change, and it could not be written: the
            // right goes back to what it was.
            core_.access().set(app_, number, procedure_, value.value);
            return;
        }
        list_.currentEntry().fields[static_cast<std::size_t>(column - 1)] = hooks_.cell(set);
        list_.showPage();
    }

    security::SecurityCore& core_;
    std::int32_t app_;
    std::int32_t procedure_;
    const ColumnCodes& codes_;
    const AccessGridHooks& hooks_;
    runtime::Window& window_;
    BrowseList& list_;
    tables::Record& buffer_;
};

}  // namespace

AccessGridHooks::AccessGridHooks(security::SecurityCore& core, std::int32_t app,
                                 std::int32_t procedure, std::int32_t mask)
    : core_(core),
      app_(app),
      procedure_(procedure),
      mask_(mask),
      buffer_(core.library().tables()[store::SecurityTable::Operators].table().record()),
      yes_(core.library().text(kAccessGridSection, "Yes", kYes)),
      no_(core.library().text(kAccessGridSection, "No", kNo)) {}

std::string AccessGridHooks::cell(bool set) const {
    return runtime::padRight(std::string_view(set ? yes_ : no_).substr(0, kCellWidth), kCellWidth);
}

// Lists only users whose level in this application is exactly operator; all other levels are left
// out.
bool AccessGridHooks::acceptRecord(const tables::Record& record) {
    return core_.access().get(app_, record.int16("NUMBER"), store::kLevelSlot) == store::kOperator;
}

runtime::ListRow AccessGridHooks::buildEntry(const tables::Record& record) {
    const std::int16_t number = record.int16("NUMBER");
    const std::int32_t value = core_.access().get(app_, number, procedure_);
    runtime::ListRow entry;
    entry.push_back(runtime::padRight(
        std::string(runtime::trimRight(record.text("FIRSTNAME"))) + " " + record.text("SURNAME"),
        kUserNameWidth));
    for (std::size_t right = 0; right < kRightColumns; ++right) {
        const std::int32_t bit = std::int32_t{1} << right;
        entry.push_back((mask_ & bit) != 0 ? cell((value & bit) != 0)
                                           : std::string(kCellWidth, ' '));
    }
    entry.push_back(std::to_string(number));
    entry.push_back(record.text("SURNAME"));
    entry.push_back(record.text("FIRSTNAME"));
    return entry;
}

void AccessGridHooks::restoreFromEntry(const PageEntry& entry) {
    // The number came from an int16 through to_string, so it converts back without loss.
    buffer_.setInt16("NUMBER", static_cast<std::int16_t>(std::stoi(entry.fields[kNumber])));
    buffer_.setText("SURNAME", entry.fields[kSurname]);
    buffer_.setText("FIRSTNAME", entry.fields[kFirstName]);
}

// Splits the codes at the bars and sets a mask bit for each column named. "A|B" gives A with mask
// 1, then B with mask 3. An empty code between bars still counts as a column, and an empty text
// gives one column without a heading. Codes beyond the last right column are ignored.
ColumnCodes parseColumnCodes(std::string_view text) {
    ColumnCodes parsed;
    std::size_t code = 0;
    std::size_t start = 0;
    for (std::size_t bar = text.find('|'); bar != std::string_view::npos && code < kRightColumns;
         bar = text.find('|', start)) {
        parsed.codes[code] =
            std::string(text.substr(start, std::min(bar - start, kColumnCodeWidth)));
        parsed.mask |= std::int32_t{1} << code;
        ++code;
        start = bar + 1;
    }
    // The last code has no bar after it. When the text ends in a bar, start equals its size and
    // the code is empty, but its bit is still set: "A|" gives mask 3.
    if (code < kRightColumns) {
        parsed.codes[code] =
            start < text.size() ? std::string(text.substr(start, kColumnCodeWidth)) : std::string{};
        parsed.mask |= std::int32_t{1} << code;
    }
    return parsed;
}

runtime::WindowDefinition accessGridWindow() {
    using namespace runtime;
    std::string rights;
    for (std::size_t i = 0; i < kRightColumns; ++i) {
        rights += "27L|~Access~@s5@";
    }
    WindowDefinition window;
    window.name = "WD_SETACCESS$WINDOW";
    window.title = "Set User Access";
    window.rect = {0, 0, 347, 161};
    window.alertKeys = {ctrlKey(KeyCode::F8), plainKey(KeyCode::Space)};
    auto list = listControl(std::string(kListControl), "Browsing Records", {5, 6, 337, 129},
                            "[40L@s40@](107)|_M~Operator Name~S(160)[" + rights +
                                "]|_M~Operator Access Rights~LS(255)");
    // Left and Right move the current column, which the list shows.
    list.alertKeys = {plainKey(KeyCode::Left), plainKey(KeyCode::Right)};
    list.currentColumnShown = true;
    window.controls = {
        list,
        clickRegion(std::string(kLogoRegionControl), {329, 145, 18, 16}),
        // The default button: Enter closes the grid.
        defaultButton(std::string(kOkControl), "&OK", {147, 141, 47, 17}),
        image(std::string(kLogoControl), {329, 145, 18, 16}, std::string(kProductIcon)),
    };
    return window;
}

void setAccess(security::SecurityCore& core, std::int32_t app, std::string_view procedure,
               std::string_view columnCodes) {
    if (core.access().get(app, 0, store::kLevelSlot) != store::kSupervisor) {
        return;
    }
    security::LibraryState& library = core.library();
    const security::WindowRequest request = library.handover().take();
    library.acquireNamesTable();
    const auto number = core.names().procedureNumber(app, procedure);
    // Without a procedure number of its own (the names table cannot be read or written, or the
    // name is the application's own, whose number 0 is the level slot) a toggle would write
    // another slot: the grid does not open.
    if (!number || *number < 1) {
        library.release(store::SecurityTable::Names);
        library.handover().finish(security::WindowResponse::Cancelled);
        return;
    }
    const ColumnCodes codes = parseColumnCodes(columnCodes);
    runtime::Window window(accessGridWindow());
    AccessGridHooks hooks(core, app, *number, codes.mask);
    BrowseList list(core, window, hooks, BrowseSetup{std::string(kListControl), app}, request);
    window.setTitle(library.text(kAccessGridSection, kTitleKey, window.definition().title));
    lookUpText(window, library, kListControl, kAccessGridSection, "?ListMsg");
    window.setFormat(kListControl, localListFormat(window.format(kListControl), kAccessGridSection,
                                                   "?ListFormat"));
    // The right columns are columns 2 to 9, whatever the language file made of their headings.
    for (std::size_t right = 0; right < kRightColumns; ++right) {
        window.setColumnHeading(kListControl, static_cast<int>(right) + 2, codes.codes[right]);
    }
    lookUpText(window, library, kOkControl, kAccessGridSection, "?Ok");
    applyAppearance(window, core);
    window.open();
    AccessGrid(core, app, *number, codes, hooks, window, list).run();
    list.closeDown();
    library.release(store::SecurityTable::Names);
}

}  // namespace warden::dialogs
