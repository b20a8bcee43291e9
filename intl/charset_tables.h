// The character tables of code page 1252 (ANSI) and 850 (OEM) that liblingo's letter case,
// letter classes and conversions use, and how they are made: from ICU's converters, character
// properties and decompositions, by a program that runs at build time and writes them as C++
// source, so that liblingo itself asks ICU nothing for them at run time.
//
// Invariants: every table has one entry per byte; a case mapping or a conversion whose result
// the target code page lacks keeps the byte as it is (a conversion takes the base letter of a
// decomposable character first, else "?").
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace warden::lingo {

using ByteMap = std::array<unsigned char, 256>;

struct CharsetTables {
    // Each code page 1252 byte's Unicode code point, or -1 for the five it leaves undefined.
    std::array<std::int32_t, 256> ansiCodePoint{};
    ByteMap upper{};
    ByteMap lower{};
    ByteMap ansiToOem{};
    ByteMap oemToAnsi{};
    std::array<bool, 256> letter{};
    std::array<bool, 256> digit{};
    std::array<bool, 256> upperLetter{};
    std::array<bool, 256> lowerLetter{};
};

// The tables as ICU gives them; throws std::runtime_error when ICU lacks a converter.
CharsetTables buildCharsetTables();

// C++ source that defines `constexpr CharsetTables kCharsetTables` with these tables.
std::string charsetTablesSource(const CharsetTables& tables);

}  // namespace warden::lingo
