// The browse-list machinery shared by the windows that list users (the user browse, the user
// picker, the access grid): a page list that holds exactly the rows the list shows, an operator
// view that reads the operator table in surname order, and the operations that fill, scroll,
// locate, refresh and drive the buttons. None of the windows loads the table: every operation
// reads at most a page of records (plus the one that re-establishes the position, and the
// records the access grid skips), bracketed by "QUICKSCAN=on" and "QUICKSCAN=off".
//
// A window adds its own hooks: Build entry (the row of the record the view just read), Restore
// from entry (the highlighted row back into the operator record buffer and the window's own
// fields) and, for the access grid, Accept record (which records are listed at all).
//
// Fill page reads its records in runs and then hands them to the hooks in the same order, so
// that the hooks' look-ups do not break the run of sequential reads; a fill of more than one
// record runs in one transaction with the hooks' look-ups. A run is as long as the records still
// wanted, so only a window whose Accept record skips records reads a few beyond the last one it
// takes (they are read again by the next fill).
//
// Invariants, after every operation: the page list, records in page and the current row agree
// (the current row is 0 exactly when the page is empty), the list shows the page with the
// current row highlighted, and the page never holds more entries than the list shows. Entry
// positions are the view's own; each entry also keeps its record number, by which the
// highlighted user is re-read even after another program renamed him.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/windows/window.h"
#include "security/security_core.h"
#include "tables/table.h"

namespace warden::dialogs {

// One row of the page: the fields the list shows (in the columns' order, followed by any
// hidden fields of the window) and where the record stands.
struct PageEntry {
    runtime::ListRow fields;
    std::string position;           // the operator view's position of the record
    std::int32_t recordNumber = 0;  // the record's number in the operator table
};

class BrowseHooks {
  public:
    virtual ~BrowseHooks() = default;
    // The fields of the entry for `record`, which the operator view has just read.
    virtual runtime::ListRow buildEntry(const tables::Record& record) = 0;
    // Copies the highlighted entry back into the operator record buffer and the window.
    virtual void restoreFromEntry(const PageEntry& entry) = 0;
    // Whether `record` is listed at all; every record is, unless a window says otherwise.
    virtual bool acceptRecord(const tables::Record& record) {
        (void)record;
        return true;
    }
    // True when Accept record refuses most records (the machinery then reads them without
    // their positions).
    virtual bool skipsRecords() const { return false; }
};

// What a window of the machinery has.
struct BrowseSetup {
    std::string list;          // the list control
    std::int32_t app = 0;      // the application, for the user form
    bool formButtons = false;  // Insert, Change, Delete, Select and Close (the user browse)
    bool contextMenu = false;  // the right-click menu of those buttons (the user browse)
};

// The buttons of the user browse, by control name.
inline constexpr std::string_view kInsertButton = "?Insert";
inline constexpr std::string_view kChangeButton = "?Change";
inline constexpr std::string_view kDeleteButton = "?Delete";
inline constexpr std::string_view kSelectButton = "?Select";
inline constexpr std::string_view kCloseButton = "?Close";

// The context menu of the user browse as Window::popupMenu takes it: Insert, Change, Delete, a
// separator line and Select, each looked up in the browse's section ("MenuInsert", ...); Change
// and Delete are disabled with an empty page, Select unless the window selects and the page
// holds entries.
std::string contextMenuText(const security::LibraryState& library, bool pageEmpty, bool selectMode);

// The name the read-failure message gives the operator table.
inline constexpr std::string_view kOperatorsFileText = "wd_operators";

class BrowseList {
  public:
    enum class LocateMode { None, ByKeyValues, ByRecordPosition };
    enum class RefreshMode { None, FromLocatedRecord, InPlace, FromStart, FromEnd };
    enum class Direction { Backward = 1, Forward = 2 };

    // Starts the machinery for `window` with the request the window took from the library-wide
    // request when it started (select mode for 4), and acquires the operator table. The window
    // is opened by its dialog, after this.
    BrowseList(security::SecurityCore& core, runtime::Window& window, BrowseHooks& hooks,
               BrowseSetup setup, security::WindowRequest startingRequest);
    ~BrowseList();
    BrowseList(const BrowseList&) = delete;
    BrowseList& operator=(const BrowseList&) = delete;

    bool selectMode() const { return startingRequest_ == security::WindowRequest::Select; }
    bool pageEmpty() const { return page_.empty(); }
    int recordsInPage() const { return static_cast<int>(page_.size()); }
    int currentRow() const { return currentRow_; }
    int thumbPosition() const { return thumbPosition_; }
    const std::deque<PageEntry>& page() const { return page_; }
    // The entry of the current row; the page must not be empty.
    PageEntry& currentEntry();
    void setResponse(security::WindowResponse response) { currentResponse_ = response; }

    // The window events the machinery answers itself: opened, focus regained, the list's new
    // selection, scroll and thumb-drag events, and (with form buttons) the presses of Insert,
    // Change, Delete, Select and Close. True when the event was one of them.
    bool handle(const runtime::WindowEvent& event);

    // The operations.
    void refreshWindow();
    // Re-reads the highlighted user into the operator record buffer; false when the page is
    // empty or he cannot be read (another program deleted him).
    bool reloadHighlightedRecord();
    void locate(LocateMode mode);
    void refreshPage(RefreshMode mode);
    void postNewSelection();
    void processScroll(runtime::ScrollKind kind);
    void quickScanPulse();
    // The locator: a typed character that is not blank locates the first surname at or after it.
    void locator(char character);
    // Shows the current page in the list, the current row highlighted.
    void showPage();

    // The buttons of the user browse.
    void insertButton();
    void changeButton();
    void deleteButton();
    void selectButton();
    void closeButton();

    // On every exit: the view closed, the page discarded, the operator table released, the
    // window closed, the response handed to the caller. Runs once (also from the destructor).
    void closeDown();

  private:
    bool pressed(std::string_view button);
    void selectOrder();
    bool openView();
    void closeView();
    void fillPage();
    // Fill page's reading; 0, or the error of a read that failed.
    int fillFromView();
    int readRecord(Direction direction);
    struct ReadRecord;
    // Puts the view on a record read before (it reads it again) and answers its position;
    // empty when it is gone.
    std::string findAgain(const ReadRecord& read);
    void readFailure(int error);
    void newSelection(const runtime::WindowEvent& event);
    void contextMenu();
    void scrollOne(runtime::ScrollKind kind);
    void scrollPage(runtime::ScrollKind kind);
    void scrollToEnd(runtime::ScrollKind kind);
    void scrollDrag();
    void callForm(security::WindowRequest request);
    void afterForm(bool located);
    void enableFormButtons(bool enabled);
    void emptyPage();
    void restoreCurrent();
    tables::Table& operators();

    security::SecurityCore& core_;
    runtime::Window& window_;
    BrowseHooks& hooks_;
    BrowseSetup setup_;

    std::deque<PageEntry> page_;
    int currentRow_ = 0;
    int rowsToFill_ = 0;
    Direction fillDirection_ = Direction::Forward;
    int thumbPosition_ = 0;
    int sortOrder_ = 0;
    int lastSortOrder_ = 0;
    bool forceRefresh_ = false;
    bool windowInitialised_ = false;
    std::string savedPosition_;
    bool adding_ = true;
    bool quickScanOn_ = false;
    bool newSelectionPosted_ = false;
    security::WindowRequest startingRequest_ = security::WindowRequest::None;
    security::WindowRequest currentRequest_ = security::WindowRequest::None;
    security::WindowResponse currentResponse_ = security::WindowResponse::Cancelled;

    // A record Fill page has read and not yet taken.
    struct ReadRecord {
        tables::Record record;
        std::string position;
        std::int32_t recordNumber = 0;
    };
    std::vector<ReadRecord> run_;  // kept, so that its records are reused from fill to fill

    std::unique_ptr<tables::View> view_;
    bool viewAtStart_ = false;  // opened and not read yet: a read backward starts at the end
    bool closedDown_ = false;
};

}  // namespace warden::dialogs
