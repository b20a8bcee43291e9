// Password verifiers: what OPE:PASSWORD holds instead of the password. A verifier is 12 bytes: a
// 4-byte random salt, 4 bytes of an Argon2id hash (libsodium crypto_pwhash) of the password as
// typed, and 4 bytes of the same hash of its upper-case form, so that a login that ignores the
// letter case of passwords can still be checked. The password cannot be read back from it.
//
// The password history (policy.h) keeps longer hashes of the same kind (historyHash).
//
// Invariants: every comparison takes the same time whatever the bytes; every copy of a password
// or of a hash made here is wiped (sodium_memzero) before its memory is given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace warden::security {

inline constexpr std::size_t kVerifierWidth = 12;

// The costs of one hash. The real costs keep one verification near 50 ms on the machine the
// library was tuned on: 3 passes over 32 MiB.
struct VerifierCost {
    unsigned long long passes;
    std::size_t memoryBytes;
};
inline constexpr VerifierCost kVerifierCost{3, 32u * 1024u * 1024u};

// Test-only setting: the costs used from now on by every verifier operation of the process
// (tests use libsodium's minimum to stay fast). Verifiers made with other costs no longer verify.
void setVerifierCostForTests(VerifierCost cost);
VerifierCost verifierCost();

// A new verifier of `password` (its trailing blanks do not count), with a fresh random salt.
// Throws std::system_error, with libsodium's reason, when the hash cannot run (its memory
// cannot be had); the verify operations below throw the same.
std::string createVerifier(std::string_view password);

// True when `password` is the one the verifier was made from.
bool verifyPassword(std::string_view verifier, std::string_view password);
// True when `password` equals the verifier's password without regard to letter case.
bool verifyPasswordIgnoringCase(std::string_view verifier, std::string_view password);

// The hashes of the password history: an Argon2id hash (at the verifiers' costs) of the password
// as typed, its trailing blanks dropped, with a 16-byte random salt, 32 bytes long.
inline constexpr std::size_t kHistorySaltBytes = 16;
inline constexpr std::size_t kHistoryHashBytes = 32;
std::string historySalt();
std::string historyHash(std::string_view password, std::string_view salt);

// Overwrites a text that held a secret.
void wipe(std::string& secret);

// Test-only: how many password hashes the process has computed (a verification of a typed
// password computes one), so that a test can tell that two answers cost the same.
unsigned long long passwordHashesForTests();

}  // namespace warden::security
