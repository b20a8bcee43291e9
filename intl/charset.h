// Letter case, letter classes and character-set conversion for code page 1252 texts.
//
// The ANSI set is code page 1252 and the OEM set is code page 850. Letter classes and case come
// from the Unicode properties of each code page 1252 character; a case mapping whose result does
// not exist in code page 1252 leaves the character as it is. A character is one byte, and every
// function takes any byte string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace warden::lingo {

// The conversions work on at most this many bytes; longer texts are cut.
inline constexpr std::size_t kConversionLimit = 65520;

std::string ansiToOem(std::string_view text);   // without trailing blanks
std::string oemToAnsi(std::string_view text);   // without trailing blanks
std::string upperCase(std::string_view text);   // as long as the text (cut at the limit)
std::string lowerCase(std::string_view text);   // as long as the text (cut at the limit)
std::string properCase(std::string_view text);  // whole text, trailing blanks kept

// The Unicode code point of a code page 1252 character, or -1 for the five bytes that the code
// page leaves undefined.
int32_t ansiCodePoint(char c);
// The code page 1252 character of a Unicode code point; nothing for one the code page lacks.
std::optional<char> ansiCharacterOf(int32_t codePoint);

char upperCase(char c);
char lowerCase(char c);
bool isLetter(char c);
bool isLetterOrDigit(char c);
bool isUpperLetter(char c);
bool isLowerLetter(char c);

// The tests look at every byte up to the last one that is not a blank.
bool allLetters(std::string_view text);
bool allLettersOrDigits(std::string_view text);
bool noUpperLetter(std::string_view text);
bool noLowerLetter(std::string_view text);

}  // namespace warden::lingo
