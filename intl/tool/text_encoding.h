// The code pages lingo-irf reads and writes: code page 1252 (the form liblingo hands texts out
// in and the table form keeps), code page 850 (the OEM set in which the libraries read INI-form
// texts) and UTF-8 (the form editors write), and the encoding of the terminal it prints to.
//
// Texts inside the tool are code page 1252 throughout; these functions convert at its edges.
// Nothing here changes the program's locale: the terminal's code set is read from the
// environment as the C library would read it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace warden::lingo::tool {

enum class Encoding { kCp1252, kCp850, kUtf8 };

// The encoding of a name as --encoding takes it: "utf-8", "cp850" or "cp1252", any letter case.
std::optional<Encoding> encodingNamed(std::string_view name);
std::string_view nameOf(Encoding encoding);

// Whether `text` holds a multi-byte UTF-8 sequence: a lead byte followed by the continuation
// bytes of a character from U+0080 on. Such bytes are almost never code page 1252 or 850 text.
bool holdsUtf8Sequence(std::string_view text);

// The number (from 1) of the first line of `contents` that holds a multi-byte UTF-8 sequence.
std::optional<std::size_t> firstLineWithUtf8(std::string_view contents);

// Why the UTF-8 `text` cannot be held in code page 1252: bytes that are not UTF-8, or the first
// character the code page lacks ("U+0142"); nothing when it can.
std::optional<std::string> unfitForAnsi(std::string_view text);

// The UTF-8 `text` in code page 1252; a character it cannot hold becomes "?" (check first with
// unfitForAnsi).
std::string utf8ToAnsi(std::string_view text);
// A code page 1252 text in UTF-8.
std::string ansiToUtf8(std::string_view text);

// The characters of a code page 1252 text that code page 850 lacks, each once, in the order in
// which they first appear (in code page 1252); empty when it holds them all.
std::string lostInOem(std::string_view text);

// The Unicode code points of a code page 1252 text, separated by blanks ("U+201C U+20AC").
std::string codePointsOf(std::string_view text);

// A code page 1252 text in `encoding` (code page 850 as charset.h's ansiToOem gives it).
std::string ansiTo(Encoding encoding, std::string_view text);
// A text in `encoding` in code page 1252 (UTF-8 as utf8ToAnsi gives it).
std::string toAnsi(Encoding encoding, std::string_view text);

// The code set of the terminal as the environment names it: the part after "." of the first of
// LC_ALL, LC_CTYPE and LANG that is set ("UTF-8" for "de_DE.UTF-8"); "US-ASCII" for "C",
// "POSIX", a name without a code set, or none.
std::string terminalCodeSet();

// A code page 1252 text in the code set `codeSet`, with "?" for each character it lacks; the
// text as it is when the code set is unknown.
std::string ansiToCodeSet(std::string_view text, const std::string& codeSet);

}  // namespace warden::lingo::tool
