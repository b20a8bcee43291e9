// The session table; see session.h.
#include "security/session.h"

#include <utility>

namespace warden::security {

// A miss is not remembered, so a login begun afterwards is found. The reference to a real session
// stays good until that session is removed, since an unordered_map does not move its entries when
// it grows.
const Session& SessionTable::find(std::int32_t app) const {
    static const Session kNoSession;
    if (lastFound_ != nullptr && lastApp_ == app) {
        return *lastFound_;
    }
    const auto found = sessions_.find(app);
    if (found == sessions_.end()) {
        return kNoSession;
    }
    lastApp_ = app;
    lastFound_ = &found->second;
    return found->second;
}

bool SessionTable::contains(std::int32_t app) const {
    return sessions_.contains(app);
}

void SessionTable::startLogin(std::int32_t app, std::int32_t loginOptions) {
    // Overwrites an existing entry in place, so lastFound_ still points at the right session and
    // sees the new values.
    sessions_[app] = Session{0, kProvisionalLevel, loginOptions, {}, {}};
    ++changes_;
}

void SessionTable::completeLogin(std::int32_t app, std::int32_t operatorNumber, std::int32_t level,
                                 std::string plainLogin) {
    // Login options and audit settings from startLogin() stay as they are.
    Session& session = sessions_[app];
    session.operatorNumber = operatorNumber;
    session.level = level;
    session.login = std::move(plainLogin);
    ++changes_;
}

void SessionTable::setAreaAudit(std::int32_t app, const AreaAudit& audit) {
    if (const auto found = sessions_.find(app); found != sessions_.end()) {
        found->second.audit = audit;
    }
}

bool SessionTable::remove(std::int32_t app) {
    ++changes_;
    // Cleared before the erase, or find() could return a destroyed session.
    lastFound_ = nullptr;
    return sessions_.erase(app) > 0;
}

}  // namespace warden::security
