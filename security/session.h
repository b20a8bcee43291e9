// The session table: per application number, who is logged in, with which level and which
// login options. Sessions are told apart only by application number, so two programs that log
// in under the same application share one session and the later login replaces the earlier.
//
// Invariants: at most one entry per application number; looking up a number without an entry
// yields operator 0, level 0, options 0 and adds nothing. A login in progress holds operator 0
// and level 3 until it completes or is removed. The audit settings of the area's policy are read
// by the login and kept with its session, so that a check of rights reads no policy.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "security/area_audit.h"

namespace warden::security {

struct Session {
    std::int32_t operatorNumber = 0;
    std::int32_t level = 0;
    std::int32_t loginOptions = 0;
    std::string login;  // the operator's plain login, as the audit trail records it
    AreaAudit audit;    // what the area's security policy asks of the audit trail
};

// The level a login in progress holds.
inline constexpr std::int32_t kProvisionalLevel = 3;

class SessionTable {
  public:
    SessionTable() = default;
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;

    // The session of `app`, or the empty session.
    const Session& find(std::int32_t app) const;
    bool contains(std::int32_t app) const;

    // Replaces any session of `app` by a provisional one (operator 0, level 3).
    void startLogin(std::int32_t app, std::int32_t loginOptions);
    // Records the logged-in operator of `app` (adding the entry when the login made none).
    void completeLogin(std::int32_t app, std::int32_t operatorNumber, std::int32_t level,
                       std::string plainLogin);
    // What the area's policy asks of the audit trail, for the session of `app` (when it has one).
    void setAreaAudit(std::int32_t app, const AreaAudit& audit);
    // Removes the session of `app`; false when there was none.
    bool remove(std::int32_t app);

    // How many times a session began, changed hands or ended: whatever was worked out for the
    // sessions as they were (remembered rights, say) is out of date once it has moved.
    std::uint64_t changes() const { return changes_; }

  private:
    std::unordered_map<std::int32_t, Session> sessions_;
    std::uint64_t changes_ = 0;
    // The session find() found last (a call asks for one area's session several times), until
    // a session is removed: the map's entries stay where they are until then.
    mutable std::int32_t lastApp_ = 0;
    mutable const Session* lastFound_ = nullptr;
};

}  // namespace warden::security
