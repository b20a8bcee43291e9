// Fixed-width text helpers used by every layer: texts are byte strings (code page 1252) that are
// blank-padded on the right, and trailing blanks never change their meaning.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace warden::runtime {

// The text without its trailing blanks.
std::string_view trimRight(std::string_view text);

// The text without leading and trailing blanks, tabs, CR and LF.
std::string_view trim(std::string_view text);

// The text cut or blank-padded to exactly `width` bytes.
std::string padRight(std::string_view text, std::size_t width);

// True when both texts are equal once trailing blanks are ignored.
bool equalIgnoringTrailingBlanks(std::string_view a, std::string_view b);

// ASCII-only case folding, for names of sections, entries and files (never for user texts).
char asciiLower(char c);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace warden::runtime
