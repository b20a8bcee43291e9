// Argon2id password verifiers; see password_verifier.h.
#include "security/password_verifier.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "runtime/text/text.h"

namespace warden::security {
namespace {

// Makes and checks the 12-byte password verifiers and the longer history hashes. Both paths drop
// trailing blanks and end in argon2id(), which reads the process-wide costs and counts the hash;
// verifiers get there through hashOf(), which widens the 4-byte salt and keeps 4 bytes of the
// result. Public operations that hash or draw random bytes call ensureSodium() first, as the
// helpers rely on it. In a verifier, bytes 0 to 3 are the salt, 4 to 7 the hash as typed and 8 to
// 11 the hash of the upper-case form.
constexpr std::size_t kSaltWidth = 4;
constexpr std::size_t kHashWidth = 4;
constexpr std::size_t kCaseSensitiveOffset = kSaltWidth;
constexpr std::size_t kUpperCaseOffset = kSaltWidth + kHashWidth;

// The stored salt widened to libsodium's salt size: the 4 random bytes, then a fixed tag that
// keeps these hashes apart from any other use of the same password.
constexpr std::array<unsigned char, crypto_pwhash_SALTBYTES - kSaltWidth> kSaltTag{
    'w', 'a', 'r', 'd', 'e', 'n', '-', 'o', 'p', 'e', '1', '2'};

VerifierCost& currentCost() {
    static VerifierCost cost = kVerifierCost;
    return cost;
}

std::atomic<unsigned long long>& hashesComputed() {
    static std::atomic<unsigned long long> count{0};
    return count;
}

// The Argon2id hash of `password` with a full-size salt into `out`, at the current costs.
void argon2id(unsigned char* out, std::size_t size, std::string_view password,
              const unsigned char* salt) {
    const VerifierCost cost = currentCost();
    // An empty view may hold a null pointer, so libsodium is given a valid empty text instead.
    const char* typed = password.empty() ? "" : password.data();
    ++hashesComputed();
    // Cleared so that a value left by an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    if (crypto_pwhash(out, size, typed, password.size(), salt, cost.passes, cost.memoryBytes,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        // libsodium says why in errno; at costs it takes, only the memory can be missing.
        const int reason = errno != 0 ? errno : ENOMEM;
        sodium_memzero(out, size);
        throw std::system_error(reason, std::generic_category(), "password hash failed");
    }
}

// sodium_init() answers 1 when it has already run, so calling it before each operation does no
// harm; only a negative answer is a failure.
void ensureSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
}

// The first kHashWidth bytes of the Argon2id hash of `password` with `salt`.
std::array<unsigned char, kHashWidth> hashOf(std::string_view password, const unsigned char* salt) {
    std::array<unsigned char, crypto_pwhash_SALTBYTES> fullSalt{};
    std::copy(salt, salt + kSaltWidth, fullSalt.begin());
    std::copy(kSaltTag.begin(), kSaltTag.end(), fullSalt.begin() + kSaltWidth);
    // The size asked for goes into an Argon2 hash, so asking for another size would also change
    // the 4 bytes kept, and stored verifiers would stop matching.
    std::array<unsigned char, crypto_pwhash_BYTES_MIN> hash{};
    argon2id(hash.data(), hash.size(), password, fullSalt.data());
    std::array<unsigned char, kHashWidth> part{};
    std::copy(hash.begin(), hash.begin() + kHashWidth, part.begin());
    sodium_memzero(hash.data(), hash.size());
    return part;
}

// The upper case of a password; the terminated copy and liblingo's result buffer are
// overwritten afterwards.
std::string upperPassword(std::string_view password) {
    std::string terminated(password);
    const char* converted = INTLUPPER(terminated.c_str());
    std::string upper = converted ? std::string(converted) : std::string{};
    wipe(terminated);
    // Converting as many blanks as the password has bytes writes over the result liblingo still
    // holds, so `upper` must be copied out before this.
    const std::string blanks(password.size(), ' ');
    INTLUPPER(blanks.c_str());
    return upper;
}

// `offset` picks the hash to compare: 4 for the password as typed, 8 for its upper case. The width
// check keeps the read inside the text, 8 + 4 being exactly 12.
bool matches(std::string_view verifier, std::size_t offset, std::string_view password) {
    if (verifier.size() < kVerifierWidth) {
        return false;
    }
    const auto* stored = reinterpret_cast<const unsigned char*>(verifier.data());
    std::array<unsigned char, kHashWidth> hash = hashOf(password, stored);
    const bool equal = sodium_memcmp(hash.data(), stored + offset, kHashWidth) == 0;
    sodium_memzero(hash.data(), hash.size());
    return equal;
}

}  // namespace

void setVerifierCostForTests(VerifierCost cost) {
    currentCost() = cost;
}

VerifierCost verifierCost() {
    return currentCost();
}

std::string createVerifier(std::string_view password) {
    ensureSodium();
    const std::string_view typed = runtime::trimRight(password);
    std::string verifier(kVerifierWidth, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(verifier.data());
    randombytes_buf(bytes, kSaltWidth);
    std::array<unsigned char, kHashWidth> hash = hashOf(typed, bytes);
    std::copy(hash.begin(), hash.end(), bytes + kCaseSensitiveOffset);
    // Both hashes share the one salt, so a check needs only the first 4 bytes of the verifier to
    // compute either again.
    std::string upper = upperPassword(typed);
    hash = hashOf(upper, bytes);
    wipe(upper);
    std::copy(hash.begin(), hash.end(), bytes + kUpperCaseOffset);
    sodium_memzero(hash.data(), hash.size());
    return verifier;
}

bool verifyPassword(std::string_view verifier, std::string_view password) {
    ensureSodium();
    return matches(verifier, kCaseSensitiveOffset, runtime::trimRight(password));
}

bool verifyPasswordIgnoringCase(std::string_view verifier, std::string_view password) {
    ensureSodium();
    std::string upper = upperPassword(runtime::trimRight(password));
    const bool equal = matches(verifier, kUpperCaseOffset, upper);
    wipe(upper);
    return equal;
}

std::string historySalt() {
    ensureSodium();
    std::string salt(kHistorySaltBytes, '\0');
    randombytes_buf(salt.data(), salt.size());
    return salt;
}

std::string historyHash(std::string_view password, std::string_view salt) {
    static_assert(kHistorySaltBytes == crypto_pwhash_SALTBYTES);
    ensureSodium();
    std::string hash(kHistoryHashBytes, '\0');
    std::array<unsigned char, crypto_pwhash_SALTBYTES> fullSalt{};
    // A salt shorter than 16 bytes is filled up with zeros and a longer one is cut: 10 bytes given
    // leave 6 zeros.
    std::copy_n(salt.begin(), std::min(salt.size(), fullSalt.size()), fullSalt.begin());
    argon2id(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
             runtime::trimRight(password), fullSalt.data());
    return hash;
}

unsigned long long passwordHashesForTests() {
    return hashesComputed();
}

void wipe(std::string& secret) {
    // Overwriting must come before clear(), which sets the size to 0 and would leave nothing to
    // overwrite.
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace warden::security
