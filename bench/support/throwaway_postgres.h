// A PostgreSQL server of a benchmark program's own, made as the tests' is (scripts/with-postgres:
// initdb in a temporary directory, pg_ctl on a Unix socket there and no TCP port, durable
// commits as benchmarks comparing engines want). The script runs until this program closes its
// standard input: when the object goes, or when the program ends in any way (a failure, a
// crash, a signal), the server is stopped and its directory removed.
#pragma once

#include <sys/types.h>

#include <string>

namespace warden::bench {

class ThrowawayPostgres {
  public:
    ThrowawayPostgres();
    ~ThrowawayPostgres();
    ThrowawayPostgres(const ThrowawayPostgres&) = delete;
    ThrowawayPostgres& operator=(const ThrowawayPostgres&) = delete;

    // Empty once the server runs, else why it does not.
    const std::string& problem() const { return problem_; }
    // The connection URI of the server's maintenance database.
    std::string uri() const;

  private:
    pid_t script_ = 0;
    int keepRunning_ = -1;  // the writing end of the script's standard input
    std::string host_;
    std::string problem_;
};

}  // namespace warden::bench
