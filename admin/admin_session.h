// One run of an administration tool over a table set: the table set found as the libraries
// find it, its tables opened without any window or end of the program (a table that cannot be
// opened is a ToolFailure naming it and the driver's error), and the security core of the
// library over them, so that every rule is the library's own.
//
// Access: Read opens every table for reading only and makes nothing (a missing audit or policy
// table is simply absent); Write opens them shared, as the libraries do, making the audit table
// when it is missing; Exclusive opens them so that no other program may write while the tool
// works, and fails naming the programs that hold the table set.
//
// Invariants: nothing is opened before the configuration is read; the tables stay open until
// the session goes; no message box is shown by the session itself.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "admin/invocation.h"
#include "runtime/program/tool_usage.h"
#include "security/library_state.h"
#include "security/security_core.h"
#include "store/security_tables.h"
#include "store/standard_message.h"

namespace warden::admin {

enum class Access { Read, Write, Exclusive };

// An area (security application) of the table set, as the names table registers it.
struct Area {
    std::int32_t number = 0;
    std::string name;  // upper case, as registered
};

class AdminSession {
  public:
    AdminSession(const runtime::ToolDescription& tool, const Invocation& invocation,
                 std::ostream& out, std::ostream& err);
    ~AdminSession();
    AdminSession(const AdminSession&) = delete;
    AdminSession& operator=(const AdminSession&) = delete;

    // Reads the configuration and opens the tables; says which table set with --verbose. With
    // `damageFound`, a table whose keys are damaged (46) is left closed and counted as damaged
    // instead of failing the run.
    void open(Access access, bool damageFound = false);
    bool damaged(store::SecurityTable which) const { return damaged_.contains(which); }

    const runtime::ToolDescription& tool() const { return tool_; }
    const Invocation& invocation() const { return invocation_; }
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

    security::LibraryState& library() { return *library_; }
    security::SecurityCore& core() { return *core_; }
    std::uint32_t fieldKey() const { return library_->configuration().fieldKey; }
    const std::string& directory() const { return library_->configuration().securityDirectory; }

    // Whether the table is there (every table but the audit and policy tables must be).
    bool present(store::SecurityTable which) const;
    tables::Table& table(store::SecurityTable which);
    // A ToolFailure for a table error of `which`: "cannot <doing> <table>: <text> (<number>)".
    [[noreturn]] void failOn(store::SecurityTable which, std::string_view doing,
                             const store::TableError& error);
    [[noreturn]] void failOn(store::SecurityTable which, std::string_view doing);
    // The value of a reading, or a ToolFailure naming the table when it failed.
    template <typename Value>
    Value read(const store::Reading<Value>& reading, store::SecurityTable which) {
        if (reading.failed()) {
            failOn(which, "read", reading.error);
        }
        return reading.value;
    }

    // Whether the user the tool runs as is the table set's administrator: the owner of its
    // files, or the schema's owner role.
    bool administrator();

    // The areas registered, by number (PIN texts, registered like areas, left out).
    const std::map<std::int32_t, Area>& areas();
    // The area named (any letter case); a ToolFailure when none has that name.
    Area area(std::string_view name);
    // The name of area `number`; its number as text when none is registered.
    std::string areaName(std::int32_t number);

    // A progress line on standard error while it is a terminal ("" ends it).
    void progress(const std::string& text);
    bool showsProgress() const { return progress_; }

  private:
    void openTable(store::SecurityTable which, Access access, bool damageFound);
    void readAreas();

    const runtime::ToolDescription& tool_;
    const Invocation& invocation_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<security::LibraryState> library_;
    std::unique_ptr<security::SecurityCore> core_;
    std::map<store::SecurityTable, bool> present_;
    std::set<store::SecurityTable> damaged_;
    std::optional<std::map<std::int32_t, Area>> areas_;
    std::optional<bool> administrator_;
    bool progress_ = false;
    bool progressShown_ = false;
    std::optional<store::TableErrorMode> previousErrorMode_;
};

// The plain text of a scrambled text field (OPE:LOGIN, NAM:NAME): unscrambled with the set's
// key, without trailing blanks.
std::string plainText(std::string_view stored, std::uint32_t fieldKey);

}  // namespace warden::admin
