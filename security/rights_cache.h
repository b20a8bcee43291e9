// The rights this process has looked up, kept in memory and proved fresh at every call without
// a query: as long as the table set's change token (tables::Table::changeToken: on SQLite the
// header of the write-ahead log's index, which every commit changes; on PostgreSQL the
// notifications of the change count's triggers) is the one of the last proof, nothing was
// committed since, and a remembered right is the table set's right. When the token changed, the
// change count decides (one small read): the same count means that no access or names record
// changed, and what is remembered stays; another count drops it all.
//
// Invariants: an answer from memory is the value the table set held at some moment during the
// call (on PostgreSQL, at most the quiet time or one notification's delivery old); nothing is
// remembered from a look-up that failed; everything is dropped when a session begins, changes
// hands or ends, after a fork(), and whenever the proof cannot be made (no change count, an
// engine that cannot tell, a read that fails), so that an error never leaves an old right.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "tables/table.h"

namespace warden::security {

class RightsCache {
  public:
    // Whether rights may be answered from memory now, for the table set of `access` and the
    // sessions as `sessionChanges` counts them; what is remembered is dropped when they may not
    // or when it is out of date. Called before the look-up it may save, so that the token is
    // taken before the look-up reads.
    bool prove(tables::Table& access, std::uint64_t sessionChanges);

    // The remembered right of (app, op, procedure), or nothing.
    std::optional<std::int32_t> find(std::int16_t app, std::int16_t op,
                                     std::int32_t procedure) const;
    // Remembers a right just read (after a proof of this call).
    void remember(std::int16_t app, std::int16_t op, std::int32_t procedure, std::int32_t rights);

    // Keeps nothing from now on when `enabled` is false (and forgets what it kept when that
    // changes).
    void setEnabled(bool enabled);
    void drop();

  private:
    static std::uint64_t keyOf(std::int16_t app, std::int16_t op, std::int32_t procedure);

    bool enabled_ = true;
    std::unordered_map<std::uint64_t, std::int32_t> rights_;
    std::optional<tables::ChangeToken> token_;
    std::optional<std::int64_t> count_;
    pid_t process_ = 0;
    std::uint64_t sessionChanges_ = 0;
};

}  // namespace warden::security
