// The access grid, WD_SETACCESS: a supervisor sets the rights of the Operators of one
// application on one procedure. The procedure's rights are one access value per user; its eight
// lowest bits are rights whose short names (codes) the host passes, "|" between them. The grid
// lists the users whose level is Operator, one row each with a Yes/No cell per right, and
// toggling a cell (double-click, Ctrl+F8 or the space bar on the current column) writes the
// changed value at once, keeping every bit beyond the eighth. The list is the browse-list
// machinery (browse_list.h), which reads on past the users it skips.
//
// Anybody but a Supervisor of the application gets nothing: no message, no window. The
// procedure is registered as WD_ALLOWED registers it (atomically, with the next free number).
// The headings of the eight right columns are set per column, whatever a language file made of
// the "Access" headings of the list format.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/browse_list.h"
#include "runtime/windows/window_definition.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kAccessGridSection = "wd_SetAccess";
inline constexpr std::size_t kRightColumns = 8;
inline constexpr std::size_t kColumnCodeWidth = 6;

// The codes of the right columns (each cut to 6 characters, blank when not given) and the mask
// of the columns that exist (bit i - 1 for right column i; bit 0 always).
struct ColumnCodes {
    std::array<std::string, kRightColumns> codes;
    std::int32_t mask = 0;
};
ColumnCodes parseColumnCodes(std::string_view text);

// The grid's hooks on the browse-list machinery: only Operators are listed, each as his name
// and the cells of his rights on `procedure` (the columns of `mask`).
class AccessGridHooks final : public BrowseHooks {
  public:
    AccessGridHooks(security::SecurityCore& core, std::int32_t app, std::int32_t procedure,
                    std::int32_t mask);
    bool acceptRecord(const tables::Record& record) override;
    bool skipsRecords() const override { return true; }
    runtime::ListRow buildEntry(const tables::Record& record) override;
    void restoreFromEntry(const PageEntry& entry) override;
    // A right's cell as the grid shows it: "Yes" or "No" in the user's language (keys "Yes" and
    // "No" of the grid's section), cut and padded to the cell's width.
    std::string cell(bool set) const;

  private:
    security::SecurityCore& core_;
    std::int32_t app_;
    std::int32_t procedure_;
    std::int32_t mask_;
    tables::Record& buffer_;
    std::string yes_;
    std::string no_;
};

// The window as defined, with its default texts.
runtime::WindowDefinition accessGridWindow();

// `WD_SETACCESS`: runs the grid for `procedure` of application `app` until it is closed.
void setAccess(security::SecurityCore& core, std::int32_t app, std::string_view procedure,
               std::string_view columnCodes);

}  // namespace warden::dialogs
