// The processes of the stress harness: writers that add audit entries, change access records,
// set PINs or store texts in a table-form language file, and readers that check a PIN or look
// a text up, all through the libraries' C++ cores on one table set.
//
// A writer logs every write it was told was done (the operation showed no failure message, or
// answered true) to its log file with one write(2) before it goes on, so that the line survives
// a SIGKILL right after. A failure's message text goes to the failure log instead. With a
// latency file, the duration of every call goes there (microseconds, one uint32 each).
//
// The keys a writer uses are made from its number, so that the verification can tell whose a
// record is: audit descriptions "s<id>:<seq>", access records of operator 1000 + id in slots
// 1..kSlots, the PIN "PIN<id>", texts "k<id>-<slot>" in section "stress". Values only grow
// (the write's sequence number), so a value older than the last one acknowledged is a lost write.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace warden::stress {

enum class WorkerKind { Audit, Access, Pin, Texts, PinReader, TextReader };

// "audit", "access", "pin", "texts", "pin-reader", "text-reader"; parseWorkerKind throws
// std::invalid_argument for any other name.
std::string_view workerKindName(WorkerKind kind);
WorkerKind parseWorkerKind(std::string_view name);
bool isWriter(WorkerKind kind);

inline constexpr int kSlots = 40;
inline constexpr std::string_view kApplication = "STRESS";
inline constexpr std::string_view kTextSection = "stress";
inline constexpr std::string_view kLanguageFile = "texts.irf";

// The names a worker's records carry.
std::string auditDescription(int id, std::int64_t seq);
std::int16_t accessOperator(int id);
std::string pinName(int id);
std::string textKey(int id, int slot);

struct WorkerOptions {
    WorkerKind kind = WorkerKind::Audit;
    int id = 0;
    std::string directory;  // the table set's directory (also the current directory, $WINDIR)
    std::string log;        // acknowledged writes; failures go to log + ".err"
    std::string latencies;  // empty: none recorded
    // How long to run; zero: until killed.
    std::chrono::milliseconds duration{0};
    // The writer whose records a reader reads.
    int readsFrom = 0;
};

// Runs a worker in this process; returns its exit status.
int runWorker(const WorkerOptions& options);

// Where a table set lives: its files (Warden.Ini, WIN.INI, the table-form language file, the
// writers' logs) in a directory, and its tables there too (SQLite) or in a database named by a
// connection URI (PostgreSQL).
struct Place {
    std::string files;
    std::string tables;  // `files`, or "postgresql://..."

    bool onServer() const { return tables != files; }
    // The directory of the security tables as Warden.Ini names it (ending with '/').
    std::string tableDirectory() const { return tables + "/"; }
};

// Makes an empty table set at `place`: Warden.Ini pointing at its tables, a WIN.INI, the
// security tables and an empty table-form language file.
void prepareTableSet(const Place& place);

}  // namespace warden::stress
