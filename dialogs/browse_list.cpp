// The browse-list machinery; see browse_list.h.
#include "dialogs/browse_list.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "dialogs/user_browse.h"
#include "dialogs/user_form.h"
#include "runtime/text/text.h"
#include "store/security_tables.h"
#include "store/standard_message.h"

namespace warden::dialogs {
namespace {

using runtime::EventKind;
using runtime::ScrollKind;
using security::WindowRequest;
using security::WindowResponse;
using store::SecurityTable;
using store::StandardMessage;

// The most records read in one run of Fill page.
constexpr std::size_t kLongestRun = 256;

// Thumb positions on a scale of 0 to 100. processScroll() chooses one of them, refreshWindow()
// shows it, and scrollDrag() reads the scale back.
constexpr int kThumbTop = 0;
constexpr int kThumbMiddle = 50;
constexpr int kThumbBottom = 100;

// Top and Bottom are neither upwards nor downwards: they jump to an end and do not move from the
// current page.
bool upwards(ScrollKind kind) {
    return kind == ScrollKind::LineUp || kind == ScrollKind::PageUp;
}

bool downwards(ScrollKind kind) {
    return kind == ScrollKind::LineDown || kind == ScrollKind::PageDown;
}

// Wraps a bare view error code in the form the standard messages take; the other two members stay
// blank and zero.
store::TableError viewError(int error) {
    return store::TableError{error, {}, 0};
}

}  // namespace

// Takes hold of the operator table for the whole life of the list; closeDown() gives it back. The
// Select button exists for the user in select mode only, where it is also the default button.
BrowseList::BrowseList(security::SecurityCore& core, runtime::Window& window, BrowseHooks& hooks,
                       BrowseSetup setup, WindowRequest startingRequest)
    : core_(core),
      window_(window),
      hooks_(hooks),
      setup_(std::move(setup)),
      startingRequest_(startingRequest),
      currentRequest_(startingRequest) {
    core_.library().acquireOperatorTable();
    if (setup_.formButtons) {
        window_.setHidden(kSelectButton, !selectMode());
        window_.setEnabled(kSelectButton, selectMode());
        if (selectMode()) {
            window_.setDefaultButton(kSelectButton);
        }
    }
}

// Covers the ways out that skip an explicit closeDown(). After one, `closedDown_` makes this call
// do nothing.
BrowseList::~BrowseList() {
    closeDown();
}

tables::Table& BrowseList::operators() {
    return core_.library().tables()[SecurityTable::Operators].table();
}

// Rows count from 1 and the page from 0, so row 3 is page_[2]. The page must not be empty: the
// clamp's upper bound would be 0, below its lower bound of 1.
PageEntry& BrowseList::currentEntry() {
    return page_[static_cast<std::size_t>(std::clamp(currentRow_, 1, recordsInPage()) - 1)];
}

// Returns true when the event is dealt with, so that the window's own loop can skip it. Key events
// are left to the window, which calls locator() or its own actions.
bool BrowseList::handle(const runtime::WindowEvent& event) {
    switch (event.kind) {
        case EventKind::Opened:
            if (!windowInitialised_) {
                refreshWindow();
                windowInitialised_ = true;
            }
            window_.setFocus(setup_.list);
            return true;
        case EventKind::FocusRegained:
            // Without the flag selectOrder() would see an unchanged sort order and keep the old
            // page, although users may have been changed while another window was in front.
            forceRefresh_ = true;
            refreshWindow();
            windowInitialised_ = true;
            return true;
        case EventKind::NewSelection:
        case EventKind::Scroll:
        case EventKind::ThumbDrag:
            if (!runtime::equalsIgnoringAsciiCase(event.control, setup_.list)) {
                return false;
            }
            if (event.kind == EventKind::NewSelection) {
                newSelection(event);
            } else if (event.kind == EventKind::Scroll) {
                processScroll(event.scroll);
            } else {
                scrollDrag();
            }
            return true;
        case EventKind::Accepted:
            return setup_.formButtons && pressed(event.control);
        default:
            return false;
    }
}

bool BrowseList::pressed(std::string_view button) {
    using runtime::equalsIgnoringAsciiCase;
    if (equalsIgnoringAsciiCase(button, kInsertButton)) {
        insertButton();
    } else if (equalsIgnoringAsciiCase(button, kChangeButton)) {
        changeButton();
    } else if (equalsIgnoringAsciiCase(button, kDeleteButton)) {
        deleteButton();
    } else if (equalsIgnoringAsciiCase(button, kSelectButton)) {
        selectButton();
    } else if (equalsIgnoringAsciiCase(button, kCloseButton)) {
        closeButton();
    } else {
        return false;
    }
    return true;
}

// --- refreshing ---------------------------------------------------------------------------------

void BrowseList::refreshWindow() {
    // The thumb is set after the page is settled, and the flag is cleared last because
    // selectOrder() still reads it.
    selectOrder();
    window_.setThumb(setup_.list, thumbPosition_);
    forceRefresh_ = false;
}

// Decides whether the page must be rebuilt. On the first call the order goes from 0 to 1, which
// counts as a change; on later calls it is 1 both times, and only `forceRefresh_` leads to a
// rebuild. Otherwise the buffer is just set back to the highlighted user.
void BrowseList::selectOrder() {
    lastSortOrder_ = sortOrder_;
    if (sortOrder_ == 0) {
        sortOrder_ = 1;
    }
    if (sortOrder_ == lastSortOrder_ && !forceRefresh_) {
        if (!page_.empty()) {
            restoreCurrent();
        }
        return;
    }
    // With an empty page, as on the first display, this reads nothing and the buffer keeps its
    // contents. locate() below takes the wanted name from that buffer.
    reloadHighlightedRecord();
    openView();
    if (lastSortOrder_ == 0 && !selectMode()) {
        emptyPage();
        refreshPage(RefreshMode::FromStart);
        postNewSelection();
    } else {
        // The first display in select mode, or the window came back to the front: the page is
        // rebuilt around the highlighted user as he is stored now.
        locate(LocateMode::ByKeyValues);
    }
    if (!page_.empty()) {
        restoreCurrent();
    }
    quickScanPulse();
}

// Reads the highlighted user into the operator table's record. Callers that go on to change or
// delete him must check the result: on false the buffer does not hold his stored record.
bool BrowseList::reloadHighlightedRecord() {
    if (page_.empty()) {
        return false;
    }
    currentRow_ = std::clamp(window_.highlightedRow(setup_.list), 1, recordsInPage());
    // By record number, so that a user renamed elsewhere is still found; a user deleted
    // elsewhere is not, and the buffer keeps what Restore from entry put there.
    return operators().getRecord(currentEntry().recordNumber) == tables::kNoError;
}

// --- the operator view
// ----------------------------------------------------------------------------

void BrowseList::closeView() {
    view_.reset();
    viewAtStart_ = false;
}

// On failure `view_` stays null, which readRecord() reports as having no record, so a fill then
// ends with nothing added.
bool BrowseList::openView() {
    closeView();
    view_ = std::make_unique<tables::View>(operators(), "KEY");
    const int error = view_->setToStart();
    if (error != tables::kNoError) {
        store::showStandardMessage(StandardMessage::ViewOpenError, viewError(error));
        view_.reset();
        return false;
    }
    viewAtStart_ = true;
    return true;
}

// Steps one record in the given direction. For a view just opened, a backward read first moves to
// the end and so yields the last user of the key order; clearing `viewAtStart_` lets the next
// backward read go on from there.
int BrowseList::readRecord(Direction direction) {
    if (!view_) {
        return tables::kRecordNotAvailable;
    }
    if (viewAtStart_ && direction == Direction::Backward) {
        // A view just opened reads backward from the end of the key order.
        view_->setToEnd();
    }
    viewAtStart_ = false;
    return direction == Direction::Forward ? view_->next() : view_->previous();
}

// Rebuilds the page around the name in the operator table's buffer. The view is set by key values,
// a trial fill of one row checks that an acceptable user follows, and refreshPage() then reads the
// page from him. If there is none, the last page is shown.
void BrowseList::locate(LocateMode mode) {
    closeView();
    view_ = std::make_unique<tables::View>(operators(), "KEY");
    const tables::Record& buffer = operators().record();
    tables::Record& wanted = view_->record();
    wanted.setText("SURNAME", buffer.text("SURNAME"));
    wanted.setText("FIRSTNAME", buffer.text("FIRSTNAME"));
    int error = view_->set();
    if (error == tables::kNoError && mode == LocateMode::ByRecordPosition) {
        // The user the buffer holds among those of his name, so that the probe reads him.
        const std::int32_t number = operators().recordNumber();
        // Several users may share a name, so the view walks through the namesakes until the record
        // number matches. The walk ends at the first different name, since the key keeps equal
        // names together.
        while (number != 0 && view_->next() == tables::kNoError &&
               runtime::equalIgnoringTrailingBlanks(view_->record().text("SURNAME"),
                                                    buffer.text("SURNAME")) &&
               runtime::equalIgnoringTrailingBlanks(view_->record().text("FIRSTNAME"),
                                                    buffer.text("FIRSTNAME"))) {
            if (view_->recordNumber() == number) {
                // Resets to the record just read, so that the next read yields it again and does
                // not go past it.
                error = view_->reset(view_->position());
                break;
            }
        }
        if (view_->recordNumber() != number) {
            // The walk has overwritten the view's record with the users it read, so the wanted
            // name must be put back before setting the view again.
            wanted.setText("SURNAME", buffer.text("SURNAME"));
            wanted.setText("FIRSTNAME", buffer.text("FIRSTNAME"));
            error = view_->set();
        }
    }
    if (error != tables::kNoError) {
        store::showStandardMessage(StandardMessage::ViewOpenError, viewError(error));
        view_.reset();
    }
    emptyPage();
    // The trial fill: with `adding_` off, an accepted record counts down `rowsToFill_` but does
    // not enter the page. 0 afterwards means a user was found and the view stands on him; 1 means
    // none was. `adding_` must be on again before refreshPage().
    rowsToFill_ = 1;
    fillDirection_ = Direction::Forward;
    adding_ = false;
    fillPage();
    adding_ = true;
    refreshPage(rowsToFill_ == 0 ? RefreshMode::FromLocatedRecord : RefreshMode::FromEnd);
    postNewSelection();
}

// Refills the whole page. `mode` decides where reading starts and in which direction;
// `savedPosition_` remembers the user to highlight afterwards, and is blank when the page starts
// from an end of the table.
void BrowseList::refreshPage(RefreshMode mode) {
    window_.setWaitCursor(true);
    if (mode == RefreshMode::FromLocatedRecord) {
        savedPosition_ = view_ ? view_->position() : std::string{};
        if (view_ && !savedPosition_.empty()) {
            view_->reset(savedPosition_);
            viewAtStart_ = false;
        }
    } else if (mode == RefreshMode::InPlace && !page_.empty() && view_) {
        // Reading restarts at the first row while the highlighted user is remembered. If the
        // highlight lies beyond the page, as after the last row was deleted, the last remaining
        // user is remembered instead.
        savedPosition_ = currentRow_ >= 1 && currentRow_ <= recordsInPage()
                             ? currentEntry().position
                             : page_.back().position;
        view_->reset(page_.front().position);
        viewAtStart_ = false;
    } else {
        savedPosition_.clear();
        openView();
    }
    // Emptied only now, since the positions above come from the old page, and before the fill,
    // which would otherwise go on from the page's edge and not from where the view was just set.
    emptyPage();
    const int pageSize = window_.pageSize(setup_.list);
    rowsToFill_ = pageSize;
    fillDirection_ = mode == RefreshMode::FromEnd ? Direction::Backward : Direction::Forward;
    fillPage();
    // For example, with 10 rows and a located user who is third from the end, the first fill takes
    // 3 and leaves 7. The second reads backward from the first row and puts up to 7 users before
    // him, so that he ends up on row 8.
    if (!savedPosition_.empty() && rowsToFill_ > 0) {
        // The table ended before the page was full: top it up from the other side.
        if (page_.empty()) {
            openView();
        }
        fillDirection_ =
            fillDirection_ == Direction::Forward ? Direction::Backward : Direction::Forward;
        fillPage();
    }
    if (page_.empty()) {
        // Clears the buffer so that it does not go on holding a user who is no longer shown, and
        // takes row 0 as no highlight.
        operators().record().clear();
        currentRow_ = 0;
        showPage();
        enableFormButtons(false);
    } else {
        const auto saved = std::find_if(page_.begin(), page_.end(), [&](const PageEntry& entry) {
            return entry.position == savedPosition_;
        });
        if (savedPosition_.empty()) {
            currentRow_ = mode == RefreshMode::FromEnd ? recordsInPage() : 1;
        } else if (saved == page_.end()) {
            // The remembered user is no longer among those read, so the highlight falls on the
            // last row.
            currentRow_ = recordsInPage();
        } else {
            currentRow_ = static_cast<int>(saved - page_.begin()) + 1;
        }
        showPage();
        restoreCurrent();
        enableFormButtons(true);
    }
    window_.setWaitCursor(false);
}

// Runs one fill as set up in `rowsToFill_`, `fillDirection_` and `adding_`. What remains in
// `rowsToFill_` is the number of rows the table could not supply, which callers use to recognise
// its end.
void BrowseList::fillPage() {
    if (rowsToFill_ > 1) {
        operators().send("QUICKSCAN=on");
        quickScanOn_ = true;
    }
    int failure = tables::kNoError;
    if (quickScanOn_) {
        // One transaction for the reads of more than one record and the hooks' look-ups (and any
        // record they create), so that they need not each start one of their own; without it
        // (another program is writing) they run as they are.
        tables::Transaction reads(operators());
        failure = fillFromView();
        if (reads.error() == tables::kNoError) {
            reads.commit();
        }
    } else {
        failure = fillFromView();
    }
    if (quickScanOn_) {
        operators().send("QUICKSCAN=off");
        quickScanOn_ = false;
    }
    if (failure != tables::kNoError) {
        // Reported only here, after the transaction has gone out of scope, so that it is not held
        // open while the message waits for the user.
        readFailure(failure);
    }
}

// Does the reading for fillPage(). Reaching the end of the table is no failure: it returns
// kNoError and leaves `rowsToFill_` above 0. Other error codes are returned.
int BrowseList::fillFromView() {
    if (!page_.empty() && view_) {
        // Reads the record already at this end of the page, so that the following reads go on
        // from it.
        const PageEntry& edge = fillDirection_ == Direction::Forward ? page_.back() : page_.front();
        // The view is about to stand on a page edge; with the flag still set, a backward read
        // would jump to the end of the key order instead.
        viewAtStart_ = false;
        int error = view_->reset(edge.position);
        if (error == tables::kNoError) {
            error = view_->next();
        }
        // The edge record not being available is tolerated, and the fill goes on from where the
        // view is.
        if (error != tables::kNoError && error != tables::kRecordNotAvailable) {
            return error;
        }
    }
    const auto pageSize = static_cast<std::size_t>(window_.pageSize(setup_.list));
    const bool forward = fillDirection_ == Direction::Forward;
    // The records are read in runs and then taken one by one, so that the hooks' look-ups do
    // not break the run of sequential reads. A run is as long as the records still wanted;
    // when the hooks skip records the next run is longer, and records read beyond the last one
    // taken are read again by the next fill.
    // A window whose hooks skip most records gets the positions of the records it takes only:
    // the view finds each again by its key, which costs less than a position for every record.
    const bool skipping = hooks_.skipsRecords();
    std::size_t runLength = static_cast<std::size_t>(std::max(rowsToFill_, 1));
    int failure = tables::kNoError;
    bool ended = false;
    while (rowsToFill_ > 0 && !ended && failure == tables::kNoError) {
        std::size_t read = 0;
        while (read < runLength) {
            const int error = readRecord(fillDirection_);
            if (error != tables::kNoError) {
                // An end or an error stops further runs, but the records already read in this run
                // are still taken below.
                ended = true;
                failure = error == tables::kRecordNotAvailable ? tables::kNoError : error;
                break;
            }
            // The run's slots are kept between fills and overwritten, so a record object is
            // created only when a run is longer than any before it.
            if (read == run_.size()) {
                run_.push_back(ReadRecord{view_->record(), {}, 0});
            } else {
                // The same table's record: its bytes are all there is to copy.
                const auto bytes = view_->record().bytes();
                std::copy(bytes.begin(), bytes.end(), run_[read].record.bytes().begin());
            }
            run_[read].position = skipping ? std::string{} : view_->position();
            run_[read].recordNumber = view_->recordNumber();
            ++read;
        }
        std::size_t taken = 0;
        // Counts from 1, like `taken` after its increment. findAgain() moves the view back to the
        // record it looks for, so this must follow it.
        std::size_t viewStandsOn = read;  // the run's record the view stands on: the last read
        while (taken < read && rowsToFill_ > 0) {
            ReadRecord& record = run_[taken++];
            if (!hooks_.acceptRecord(record.record)) {
                continue;
            }
            if (skipping) {
                record.position = findAgain(record);
                viewStandsOn = taken;
                if (record.position.empty()) {
                    continue;  // gone since it was read
                }
            }
            if (adding_) {
                // A full page drops the row at the opposite end. Reading forward with users 1 to
                // 10 shown, user 11 pushes out user 1 and the page keeps its size.
                if (page_.size() == pageSize) {
                    forward ? page_.pop_front() : page_.pop_back();
                }
                PageEntry entry{hooks_.buildEntry(record.record), record.position,
                                record.recordNumber};
                forward ? page_.push_back(std::move(entry)) : page_.push_front(std::move(entry));
            }
            --rowsToFill_;
        }
        // Say a run of 20 had its last accepted record at 12 and rows are still wanted.
        // findAgain() left the view on 12, so it is moved on to 20 here; otherwise the next run
        // would read 13 to 20 again.
        if (taken > 0 && viewStandsOn != taken) {
            // The view stands on the last record taken, as if it had read no further.
            const ReadRecord& last = run_[taken - 1];
            if (last.position.empty()) {
                findAgain(last);
            } else {
                view_->reset(last.position);
                view_->next();
            }
        }
        if (taken < read) {
            ended = true;
        }
        // A first run of 10 is followed by runs of 20, 40, 80, 160 and then 256, so long stretches
        // of skipped users take few runs.
        runLength = std::min(runLength * 2, kLongestRun);
    }
    return failure;
}

// Sets the view by the record's key and reads forward through the namesakes to the same record
// number. On success the view stands on that record. An empty result means that he is gone or
// renamed, or that the view could not be read.
std::string BrowseList::findAgain(const ReadRecord& read) {
    tables::Record& wanted = view_->record();
    wanted = read.record;
    if (view_->set() != tables::kNoError) {
        return {};
    }
    while (view_->next() == tables::kNoError) {
        if (view_->recordNumber() == read.recordNumber) {
            return view_->position();
        }
        if (!runtime::equalIgnoringTrailingBlanks(view_->record().text("SURNAME"),
                                                  read.record.text("SURNAME")) ||
            !runtime::equalIgnoringTrailingBlanks(view_->record().text("FIRSTNAME"),
                                                  read.record.text("FIRSTNAME"))) {
            break;
        }
    }
    return {};
}

void BrowseList::readFailure(int error) {
    store::showStandardMessage(StandardMessage::RecordRetrievalError, viewError(error),
                               kOperatorsFileText);
    // Asks the window to close, since the page may be incomplete after a failed read.
    window_.requestClose();
}

void BrowseList::emptyPage() {
    page_.clear();
}

void BrowseList::restoreCurrent() {
    hooks_.restoreFromEntry(currentEntry());
}

void BrowseList::showPage() {
    std::vector<runtime::ListRow> rows;
    rows.reserve(page_.size());
    for (const PageEntry& entry : page_) {
        rows.push_back(entry.fields);
    }
    window_.setRows(setup_.list, std::move(rows));
    window_.setHighlightedRow(setup_.list, currentRow_);
}

// Keeps at most one selection event of its own waiting, however many steps ask for one.
// newSelection() clears the flag first, so that its own work may post again.
void BrowseList::postNewSelection() {
    if (!newSelectionPosted_) {
        newSelectionPosted_ = true;
        window_.postNewSelection(setup_.list);
    }
}

void BrowseList::newSelection(const runtime::WindowEvent& event) {
    newSelectionPosted_ = false;
    if (event.rightClick) {
        // The menu leaves `currentRow_` alone: the button handlers take the clicked row from the
        // window's highlight through reloadHighlightedRecord().
        if (setup_.contextMenu) {
            contextMenu();
        } else if (!page_.empty()) {
            // No menu, and no other effect: the click took the highlight to its row, where the
            // picker's Select would show one user and make the restored one Supervisor.
            window_.setHighlightedRow(setup_.list, currentRow_);
        }
        return;
    }
    if (!page_.empty()) {
        currentRow_ = std::clamp(window_.highlightedRow(setup_.list), 1, recordsInPage());
        restoreCurrent();
    }
    // The scroll bar is shown only when the page is full; a shorter page already holds every user
    // there is to list.
    const bool full = recordsInPage() == window_.pageSize(setup_.list);
    if (window_.scrollBarShown(setup_.list) != full) {
        window_.setScrollBarShown(setup_.list, full);
    }
    refreshWindow();
}

// Builds the menu with "~" before a disabled item and "-" as the separator. For an empty page the
// default texts give "&Insert|~&Change|~&Delete|-|~&Select". The order must match the numbers in
// contextMenu(), where the separator is not counted: Select is 4.
std::string contextMenuText(const security::LibraryState& library, bool pageEmpty,
                            bool selectMode) {
    const auto item = [&](std::string_view key, std::string_view defaultText, bool enabled) {
        return (enabled ? "" : "~") + library.text(kUserBrowseSection, key, defaultText);
    };
    return item("MenuInsert", "&Insert", true) + "|" + item("MenuChange", "&Change", !pageEmpty) +
           "|" + item("MenuDelete", "&Delete", !pageEmpty) + "|-|" +
           item("MenuSelect", "&Select", !pageEmpty && selectMode);
}

void BrowseList::contextMenu() {
    switch (window_.popupMenu(contextMenuText(core_.library(), page_.empty(), selectMode()))) {
        // Each choice presses the real button, so that menu and button share one path.
        case 1:
            window_.pressButton(kInsertButton);
            break;
        case 2:
            window_.pressButton(kChangeButton);
            break;
        case 3:
            window_.pressButton(kDeleteButton);
            break;
        case 4:
            window_.pressButton(kSelectButton);
            break;
        default:
            break;
    }
}

// --- scrolling ----------------------------------------------------------------------------------

void BrowseList::processScroll(ScrollKind kind) {
    if (page_.empty()) {
        return;
    }
    switch (kind) {
        case ScrollKind::LineUp:
        case ScrollKind::LineDown:
            scrollOne(kind);
            break;
        case ScrollKind::PageUp:
        case ScrollKind::PageDown:
            scrollPage(kind);
            break;
        case ScrollKind::Top:
        case ScrollKind::Bottom:
            scrollToEnd(kind);
            break;
    }
    showPage();
    postNewSelection();
    // Only stored here; the selection event posted above leads to refreshWindow(), which shows it.
    thumbPosition_ = kThumbMiddle;
    if (recordsInPage() != window_.pageSize(setup_.list)) {
        thumbPosition_ = kThumbTop;
    } else if (rowsToFill_ > 0) {
        // The last fill reached an end of the table.
        if (upwards(kind)) {
            thumbPosition_ = kThumbTop;
        } else if (downwards(kind)) {
            thumbPosition_ = kThumbBottom;
        }
    }
}

// Inside the page only the highlight moves. At an edge one record is read and the page shifts
// under an unchanged row number; at the end of the table nothing is added and the page stays.
void BrowseList::scrollOne(ScrollKind kind) {
    if (kind == ScrollKind::LineUp) {
        if (currentRow_ > 1) {
            --currentRow_;
            return;
        }
        rowsToFill_ = 1;
        fillDirection_ = Direction::Backward;
    } else {
        if (currentRow_ < recordsInPage()) {
            ++currentRow_;
            return;
        }
        rowsToFill_ = 1;
        fillDirection_ = Direction::Forward;
    }
    fillPage();
}

void BrowseList::scrollPage(ScrollKind kind) {
    rowsToFill_ = window_.pageSize(setup_.list);
    fillDirection_ = kind == ScrollKind::PageUp ? Direction::Backward : Direction::Forward;
    fillPage();
    // Too few records were left for a full page, so the highlight moves by the missing rows. On
    // row 4 of 10, a page down that finds 3 users leaves 7, and 4 + 7 is cut to row 10; on row 9,
    // a page up that finds 3 goes to row 2.
    if (rowsToFill_ > 0) {
        currentRow_ = kind == ScrollKind::PageUp
                          ? std::max(1, currentRow_ - rowsToFill_)
                          : std::min(recordsInPage(), currentRow_ + rowsToFill_);
    }
}

void BrowseList::scrollToEnd(ScrollKind kind) {
    // The page must be empty and the view fresh, so that the fill starts from an end of the key
    // order and not from a page edge.
    emptyPage();
    openView();
    rowsToFill_ = window_.pageSize(setup_.list);
    fillDirection_ = kind == ScrollKind::Top ? Direction::Forward : Direction::Backward;
    fillPage();
    currentRow_ = page_.empty() ? 0 : kind == ScrollKind::Top ? 1 : recordsInPage();
}

// Only the ends of the bar act: 0 or 1 jumps to the top and 100 to the bottom, while a thumb
// dropped at 57 changes nothing. The jump is posted as a scroll event and so takes the same way as
// any other scroll.
void BrowseList::scrollDrag() {
    const int thumb = window_.thumb(setup_.list);
    if (thumb <= 1 || thumb == kThumbBottom) {
        window_.postEvent(
            runtime::WindowEvent{.kind = EventKind::Scroll,
                                 .control = setup_.list,
                                 .scroll = thumb <= 1 ? ScrollKind::Top : ScrollKind::Bottom});
    }
}

// Jumps to the first listed user at or after the typed letter, by putting it into the buffer as
// the surname with a blank first name. A blank or a key without a character is ignored.
void BrowseList::locator(char character) {
    if (page_.empty() || character == ' ' || character == '\0') {
        return;
    }
    tables::Record& buffer = operators().record();
    buffer.setText("SURNAME", std::string(1, character));
    buffer.setText("FIRSTNAME", "");
    locate(LocateMode::ByKeyValues);
}

void BrowseList::quickScanPulse() {
    operators().send("QUICKSCAN=on");
    operators().send("QUICKSCAN=off");
}

// --- the buttons of the user browse -----------------------------------------------------------

void BrowseList::enableFormButtons(bool enabled) {
    if (setup_.formButtons) {
        window_.setEnabled(kChangeButton, enabled);
        window_.setEnabled(kDeleteButton, enabled);
    }
}

// Runs the user form on the record in the operator table's buffer, which the caller must have
// prepared. The request goes out and the response comes back through the handover, so the response
// is read right after the form returns.
void BrowseList::callForm(WindowRequest request) {
    currentRequest_ = request;
    closeView();
    core_.library().handover().request = currentRequest_;
    runUserForm(core_, setup_.app);
    // The form's window was this window's own: its closing is no return from elsewhere, and the
    // page is rebuilt by the button's own sequence.
    window_.forgetFocusRegained();
    currentResponse_ = core_.library().handover().response;
    // An in-place refresh needs an open view; without one it would start again at the top of the
    // table.
    openView();
}

// `located` means that locate() has already rebuilt the page around the user, and a second refresh
// is left out.
void BrowseList::afterForm(bool located) {
    if (!located) {
        refreshPage(RefreshMode::InPlace);
    }
    quickScanPulse();
    postNewSelection();
    window_.setFocus(setup_.list);
    currentRequest_ = startingRequest_;
    refreshWindow();
}

void BrowseList::insertButton() {
    reloadHighlightedRecord();
    // The form for a new user must start from a blank record, not from the highlighted user just
    // read.
    operators().record().clear();
    callForm(WindowRequest::Insert);
    const bool added = currentResponse_ == WindowResponse::Completed;
    if (added) {
        locate(LocateMode::ByRecordPosition);
    }
    afterForm(added);
}

void BrowseList::changeButton() {
    if (!reloadHighlightedRecord()) {
        // The user is gone (another program deleted him): the table's record last read is
        // somebody else, whom the form would change instead. The page is refreshed without him.
        afterForm(false);
        return;
    }
    callForm(WindowRequest::Change);
    const bool changed = currentResponse_ == WindowResponse::Completed;
    if (changed) {
        // By record number as well as name: the change may have moved him in the key order, and he
        // may have namesakes.
        locate(LocateMode::ByRecordPosition);
    }
    afterForm(changed);
}

void BrowseList::deleteButton() {
    if (!reloadHighlightedRecord()) {
        afterForm(false);  // gone already; the form would delete somebody else (see Change)
        return;
    }
    callForm(WindowRequest::Delete);
    if (currentResponse_ == WindowResponse::Completed && !page_.empty()) {
        // Taking the row out first lets the in-place refresh highlight his neighbour: with row 4
        // deleted, the former row 5 is now row 4 and is remembered. It also keeps the refresh from
        // starting at a deleted first row.
        page_.erase(page_.begin() + (std::clamp(currentRow_, 1, recordsInPage()) - 1));
    }
    afterForm(false);
}

void BrowseList::selectButton() {
    // Leaves the chosen user's stored record in the operator table's buffer before the window
    // closes.
    reloadHighlightedRecord();
    currentResponse_ = WindowResponse::Completed;
    window_.requestClose();
}

void BrowseList::closeButton() {
    reloadHighlightedRecord();
    currentResponse_ = WindowResponse::Cancelled;
    window_.requestClose();
}

// --- the end ------------------------------------------------------------------------------------

void BrowseList::closeDown() {
    if (closedDown_) {
        return;
    }
    closedDown_ = true;
    // The view reads through the operator table, so it goes before the table is released. The
    // response is handed over last, when the table and the window are done with.
    closeView();
    page_.clear();
    core_.library().release(SecurityTable::Operators);
    if (window_.isOpen()) {
        window_.close();
    }
    core_.library().handover().finish(currentResponse_);
}

}  // namespace warden::dialogs
