// The record scrambler and the stored forms of names and logins; see scrambler.h.
#include "security/scrambler.h"

#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "runtime/text/text.h"
#include "store/security_tables.h"

namespace warden::security {
namespace {

// The last byte at which a group may start (1-based 253).
constexpr std::size_t kLastGroupStart = 252;

// `text` blank-padded to `width` bytes (at most kScrambledWidth), with the groups of four bytes
// that start within the text's trimmed length scrambled by `key`: the first `width` bytes of
// scramble(text).
std::string scrambledPrefix(std::string_view text, std::size_t width, std::uint32_t key) {
    std::string result = runtime::padRight(text.substr(0, width), width);
    const std::size_t length = runtime::trimRight(text.substr(0, kScrambledWidth)).size();
    for (std::size_t start = 0; start < length && start <= kLastGroupStart && start < width;
         start += 4) {
        for (std::size_t byte = 0; byte < 4 && start + byte < width; ++byte) {
            const auto keyByte = static_cast<unsigned char>((key >> (8 * byte)) & 0xFFu);
            result[start + byte] =
                static_cast<char>(static_cast<unsigned char>(result[start + byte]) ^ keyByte);
        }
    }
    return result;
}

}  // namespace

std::string scramble(std::string_view text, std::uint32_t key) {
    return scrambledPrefix(text, kScrambledWidth, key);
}

std::string upperCase(std::string_view text) {
    // A string_view need not end in a zero byte, which the C function needs, so the text is copied
    // first.
    const std::string terminated(text);
    const char* upper = INTLUPPER(terminated.c_str());
    return upper ? std::string(upper) : std::string{};
}

std::string storedName(std::string_view name, std::uint32_t fieldKey) {
    // Upper case comes first so that spellings differing only in case give equal bytes. The cut at
    // 43 leaves three bytes of the group that starts at 40.
    return scramble(upperCase(name), fieldKey).substr(0, store::kRegisteredNameWidth);
}

std::string plainLogin(std::string_view storedLogin, std::uint32_t fieldKey) {
    // Only the login's own bytes are scrambled back, so that a census that reads every
    // operator's login makes no text of the scrambler's full width for each.
    return scrambledPrefix(storedLogin.substr(0, store::kLoginWidth), store::kLoginWidth, fieldKey);
}

}  // namespace warden::security
