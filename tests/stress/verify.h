// What the stress harness checks on a table set after its writers ended or were killed: that
// it opens at once without manual help (no lock or journal left behind holds anyone up), that
// the integrity check (SQLite's, or the server's) is clean, and that every write a writer logged
// as done is there, exactly once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/stress/workers.h"

namespace warden::stress {

// One writer whose log is checked.
struct WriterRecord {
    WorkerKind kind;
    int id;
    std::string log;
};

struct Verification {
    int reopenFailures = 0;     // an open, a DenyWrite hold or a write transaction did not succeed
    int integrityFailures = 0;  // SQLite's integrity check was not "ok"
    std::int64_t acknowledged = 0;
    std::int64_t lost = 0;              // acknowledged but missing, or an older value stored
    std::int64_t duplicated = 0;        // an acknowledged record stored more than once
    std::vector<std::string> problems;  // the first few, for the report

    void add(const Verification& other);
};

// Opens every member of the table set and the language file as the next program would, with no
// wait: shared, then held against writers, then one empty write transaction.
Verification checkReopen(const Place& place);

// The integrity check of the container (SQLite's, or on PostgreSQL amcheck's of every index of
// the table set's schema) and SQLite's of the language file.
Verification checkIntegrity(const Place& place);

// Every acknowledged write of `writers` against the table set.
Verification checkWrites(const Place& place, const std::vector<WriterRecord>& writers);

// Runs SQL on a PostgreSQL connection URI; the first value of the first row, if any. Throws
// std::runtime_error when it fails.
std::string serverQuery(const std::string& uri, const std::string& sql);

}  // namespace warden::stress
