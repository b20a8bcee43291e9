// The security core of libwarden.so: the session table, the dialogs' appearance, the audit
// trail, name registration, access decisions, the PIN list, the automatic-login tickets, and the
// security policy with the credentials it keeps and its lock-out, all over one library state. The
// exports and the dialogs work through core(); tests build their own instance over their own
// library state.
//
// Invariants: every part refers to the parts built before it, never the other way round; the
// scrambler keys are the configured ones (the configuration is read before a key is used).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "security/access.h"
#include "security/accounts.h"
#include "security/appearance.h"
#include "security/audit.h"
#include "security/library_state.h"
#include "security/lockout.h"
#include "security/names.h"
#include "security/pin.h"
#include "security/policy.h"
#include "security/session.h"
#include "security/tickets.h"

namespace warden::security {

// What WD_WARDENVERSION answers: version 2.0, times ten.
inline constexpr std::int32_t kWardenVersion = 20;

class SecurityCore {
  public:
    explicit SecurityCore(LibraryState& library);
    SecurityCore(const SecurityCore&) = delete;
    SecurityCore& operator=(const SecurityCore&) = delete;

    LibraryState& library() { return library_; }
    SessionTable& sessions() { return sessions_; }
    Appearance& appearance() { return appearance_; }
    AuditTrail& audit() { return audit_; }
    NameRegistry& names() { return names_; }
    AccessRights& access() { return access_; }
    PinList& pins() { return pins_; }
    TicketBook& tickets() { return tickets_; }
    AccountPolicy& policy() { return policy_; }
    CredentialBook& credentials() { return credentials_; }
    LockOut& lockOut() { return lockOut_; }

    // `ScrambleField`: the record scrambler with the configured FieldKey.
    std::string scrambleField(std::string_view text);
    // `WD_CRYPT`: the same scrambling with the configured CryptKey. An unusable CryptKey shows
    // its message and throws UnusableKey (the export answers its failure value).
    std::string crypt(std::string_view text);

    // `WD_CURRENTLOGIN`: the plain login of the session's operator, 8 bytes blank-padded; 8
    // blanks when the session has no operator or his record is gone. His record is read into
    // the operator record buffer, as the export does (the lists locate from it).
    std::string currentLogin(std::int32_t app);
    // The same, with his record read into `into`: a record of the caller's own leaves the
    // operator record buffer and the table's position alone (the lock screen, which comes up
    // inside another window's wait, reads so).
    std::string currentLogin(std::int32_t app, tables::Record& into);
    // `WD_CURRENTNAME`: first name without trailing blanks, a blank, the surname (20 bytes);
    // blank when there is no such operator.
    std::string currentName(std::int32_t app);
    // The reading forms of the two, for a call beside a window that waits on another thread:
    // the operator's record is read through a view of their own into a record of their own, so
    // the operator record buffer and the table's position stay as the window left them.
    // Nothing when the operator table is not open (opening it is more than a read).
    std::optional<std::string> currentLoginReading(std::int32_t app);
    std::optional<std::string> currentNameReading(std::int32_t app);
    // `WD_LOGOUT`: 0 when a session was removed, 1 when there was none.
    std::int32_t logout(std::int32_t app);
    // `WD_RUN`: a ticket for the session's operator (operator 0 without a session); empty when
    // the table set could not record it.
    std::string run(std::int32_t app);

  private:
    // Reads the operator record of `operatorNumber` into `into`: with the table itself in
    // physical order when `into` is the operator record buffer, else through a view of its own.
    // False when there is none.
    bool readOperator(std::int32_t operatorNumber, tables::Record& into);
    // Reads the operator record of `operatorNumber` through a view of its own into `into`; the
    // operator table must be open. False when there is none.
    bool readOperatorThroughView(std::int32_t operatorNumber, tables::Record& into);
    tables::Record& operatorBuffer();

    LibraryState& library_;
    SessionTable sessions_;
    Appearance appearance_;
    AccountPolicy policy_;
    AuditTrail audit_;
    NameRegistry names_;
    AccessRights access_;
    PinList pins_;
    TicketBook tickets_;
    CredentialBook credentials_;
    LockOut lockOut_;
};

// The core of the loaded library, over library().
SecurityCore& core();

}  // namespace warden::security
