// A security table set made for a benchmark: the tables created by the driver in a directory of
// its own, filled with bulk inserts of the records the library itself would write (one raw
// transaction, so that millions of records take seconds), and a library state and core whose
// configuration names it.
//
// Contents, for the one application SALES (application number 1):
// - names: SALES, then the procedures "PROC1" ... with procedure numbers 2, 3, ... (the numbers
//   registration gives them in that order);
// - access: for each operator 1 ... `operators`, the level Operator, the default access All
//   Access, then All Rights on the first (`slotsPerOperator` - 2) procedures;
// - log: `auditEntries` entries of action WindowOpened, a second apart;
// - ope: `users` users "u1" ... (surnames "S000001" ..., the password kUserPassword), numbered
//   1, 2, ... up to 32,767 and from 1 again, each number with its default access (All Access),
//   its level (user 1 a Supervisor, the others Operators) and its workgroup (0) in SALES.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bench/support/scratch_directory.h"
#include "security/security_core.h"
#include "store/security_tables.h"

namespace warden::bench {

struct TableSetShape {
    int procedures = 0;
    int operators = 0;
    int slotsPerOperator = 0;
    int auditEntries = 0;
    int users = 0;
};

// The text look-up of the benchmarks' library states: every text is its default, as with no
// language file.
inline std::string defaultTextOnly(std::string_view, std::string_view,
                                   std::string_view defaultText) {
    return std::string(defaultText);
}

// The password of every user of a table set.
inline constexpr std::string_view kUserPassword = "Secret12";

class BenchTableSet {
  public:
    // Makes the table set and reads its configuration (the process's current directory and
    // $WINDIR are left naming the set's directory).
    BenchTableSet(std::string_view name, const TableSetShape& shape);
    BenchTableSet(const BenchTableSet&) = delete;
    BenchTableSet& operator=(const BenchTableSet&) = delete;

    static constexpr std::int32_t kApplication = 1;

    // The directory that holds the set and its Warden.Ini.
    const std::filesystem::path& directory() const { return directory_.path(); }
    // The path of the container file, and the name of one of its tables.
    const std::string& container() const { return container_; }
    std::string tableName(store::SecurityTable table) const;
    security::LibraryState& state() { return state_; }
    security::SecurityCore& core() { return core_; }
    // The stored (scrambled, upper-case, blank-padded) form of a name, as the names table holds
    // it.
    std::string storedName(std::string_view name) const;
    // Registers SALES (finding its record), logs `operatorNumber` in to it with `level` and
    // acquires the access table.
    void logIn(std::int16_t operatorNumber, std::int32_t level);
    // The operator logged in last, 0 before.
    std::int16_t operatorNumber() const { return operatorNumber_; }
    // Adds a user who can log in with kUserPassword: his operator record (login `login`, number
    // `number`) and, when `level` is given, his level in SALES and his default access (All
    // Access). Every connection it makes is closed again.
    void addLoginUser(std::string_view login, std::int16_t number,
                      std::optional<std::int32_t> level);
    // The stored (scrambled, blank-padded) form of a login, as the operator table holds it.
    std::string storedLogin(std::string_view login);
    // Closes every table this set's own library state holds, so that no connection of this
    // process is open to the container.
    void closeTables();

  private:
    void fill(const TableSetShape& shape);

    ScratchDirectory directory_;
    std::string tables_;
    std::string container_;
    security::LibraryState state_;
    security::SecurityCore core_{state_};
    std::int16_t operatorNumber_ = 0;
};

// The table sets the warden benchmarks share, each made on first use. Nothing of them is left
// open in this process: they are measured in programs of their own (host_runs.h).
// About 100 records: SALES and 98 procedures; operator 1 with his level (Operator), his default
// access and rights on the 98 procedures; the users "u1" (operator 1) and "boss" (operator 2, a
// Supervisor) can log in.
BenchTableSet& smallTableSet();
// 3,000,000 access records (30,000 operators with 100 each), 10,000 procedures and 1,000,000
// audit entries; the user "u15000" (operator 15,000, in the middle) can log in.
BenchTableSet& largeTableSet();
// The tables, empty.
BenchTableSet& emptyTableSet();

}  // namespace warden::bench
