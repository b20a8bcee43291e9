// The stored forms of logins, passwords and registered names: the record scrambler (a
// reversible exclusive-or of four-byte groups with a 32-bit key) and the upper-case forms the
// names are matched by. WD_CRYPT offers the same scrambling with its own key.
//
// Invariants: a scrambled text is always kScrambledWidth bytes; the stored form of a text
// depends only on that text and the key, so equal texts give equal stored bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace warden::security {

inline constexpr std::size_t kScrambledWidth = 256;

// `text` cut or blank-padded to 256 bytes, with every four-byte group that starts within its
// length without trailing blanks (and at most at byte 253) exclusive-or'ed with `key` as a
// little-endian number. Applying it to its own result gives the text back, unless the last
// group scrambles to four blanks.
std::string scramble(std::string_view text, std::uint32_t key);

// Code page 1252 upper case, as liblingo converts it.
std::string upperCase(std::string_view text);

// NAM:NAME of a name: its upper case scrambled with `fieldKey`, cut to 43 bytes.
std::string storedName(std::string_view name, std::uint32_t fieldKey);

// The plain login held scrambled in an OPE:LOGIN field, 8 bytes blank-padded.
std::string plainLogin(std::string_view storedLogin, std::uint32_t fieldKey);

}  // namespace warden::security
