// The raw SQLite side of the benchmarks: one connection to a database with the settings the table
// driver uses (for a table set's container the WAL journal, for a file of one table the rollback
// journal it keeps; full synchronous commits, a busy timeout), and persistent prepared statements
// that it finalizes before it closes.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace warden::bench {

class RawConnection {
  public:
    enum class Journal { Wal, Rollback };

    explicit RawConnection(const std::string& path, Journal journal = Journal::Wal) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db_,
                     journal == Journal::Wal
                         ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL"
                         : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL",
                     nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawConnection() {
        for (sqlite3_stmt* statement : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        statements_.push_back(statement);
        return statement;
    }

    // Steps a statement that returns no rows once, and resets it.
    static void run(sqlite3_stmt* statement) {
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }

  private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

}  // namespace warden::bench
