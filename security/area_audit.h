// What the security policy of one area (application) asks of the audit trail: its account audit
// (logins, lock-outs, passwords, users, the policy), and for each of the two audits a host
// switches with WD_SECURITY whether the area leaves it to the host, keeps it on for every
// program, or requires it (an entry that cannot be written then refuses the access it records).
//
// Invariants: the default asks nothing (every audit as the host switches it); the values are
// those the policy table stores.
#pragma once

#include <cstdint>

namespace warden::security {

enum class AuditDemand : std::int16_t { HostDecides = 0, On = 1, Required = 2 };

struct AreaAudit {
    bool account = false;
    AuditDemand events = AuditDemand::HostDecides;
    AuditDemand activity = AuditDemand::HostDecides;

    friend bool operator==(const AreaAudit&, const AreaAudit&) = default;
};

}  // namespace warden::security
