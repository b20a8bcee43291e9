// Rights remembered and proved fresh; see rights_cache.h.
#include "security/rights_cache.h"

#include "base/this_process.h"

namespace warden::security {

// Tests run from cheapest to dearest: the switch, process and session count, change token, change
// count. True lets find() answer; false sends the caller to the table set.
bool RightsCache::prove(tables::Table& access, std::uint64_t sessionChanges) {
    if (!enabled_) {
        return false;
    }
    if (process_ != base::thisProcess() || sessionChanges != sessionChanges_) {
        drop();
        process_ = base::thisProcess();
        sessionChanges_ = sessionChanges;
    }
    const std::optional<tables::ChangeToken> token = access.changeToken();
    if (!token) {
        drop();
        return false;
    }
    if (token_ && *token == *token_) {
        return true;
    }
    // Read after the token on purpose: a commit between the two leaves the older token here, so
    // the next call compares counts again. The other order could pair a new token with an old
    // count and keep outdated rights.
    const std::optional<std::int64_t> count = access.changeCount();
    if (!count) {
        drop();
        return false;
    }
    if (count != count_) {
        rights_.clear();
        count_ = count;
    }
    token_ = token;
    return true;
}

// The unsigned casts keep a negative number's sign bits out of its neighbours: app 1, op 2,
// procedure -1 gives 0x00010002FFFFFFFF.
std::uint64_t RightsCache::keyOf(std::int16_t app, std::int16_t op, std::int32_t procedure) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(app)) << 48 |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(op)) << 32 |
           static_cast<std::uint32_t>(procedure);
}

std::optional<std::int32_t> RightsCache::find(std::int16_t app, std::int16_t op,
                                              std::int32_t procedure) const {
    const auto found = rights_.find(keyOf(app, op, procedure));
    if (found == rights_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void RightsCache::remember(std::int16_t app, std::int16_t op, std::int32_t procedure,
                           std::int32_t rights) {
    // token_ is empty after drop(), so a right read without a successful prove() is not kept.
    if (enabled_ && token_) {
        rights_[keyOf(app, op, procedure)] = rights;
    }
}

void RightsCache::setEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        drop();
    }
}

void RightsCache::drop() {
    rights_.clear();
    token_.reset();
    count_.reset();
}

}  // namespace warden::security
