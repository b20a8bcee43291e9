// Where the security table set lives: the file Warden.Ini (the one the program or WARDEN_INI
// names, else the current directory's), its section "Warden", the value "HERE" for that file's
// directory, the fall-back to the system's WIN.INI and the system directory as the last default.
// The security library reads its whole configuration by these rules; the setup program reads only
// the table directory ("path").
//
// Invariants: a directory returned by securityDirectory() always ends with '/'. A value is cut at
// its first NUL byte (an INI value is a terminated text), so junk after a NUL never reaches a
// file name. Nothing here creates or changes a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace warden::store {

inline constexpr std::string_view kWardenIniName = "Warden.Ini";
inline constexpr std::string_view kWardenSection = "Warden";
inline constexpr std::string_view kPathEntry = "path";
// The entries that hold the keys of the record scrambler and of WD_CRYPT: a Warden.Ini that
// holds them is a secret.
inline constexpr std::string_view kFieldKeyEntry = "FieldKey";
inline constexpr std::string_view kCryptKeyEntry = "CryptKey";
// A key setting: a decimal number up to 4294967295, or "0x" and up to eight hexadecimal digits
// (blanks around it allowed); `builtIn` for a blank value, nothing for any other value.
std::optional<std::uint32_t> parseKey(std::string_view value, std::uint32_t builtIn);

// The value of a directory entry that stands for the current directory (any letter case).
inline constexpr std::string_view kHere = "HERE";

// The environment setting that names the Warden.Ini to read, for programs that cannot say it
// themselves (WD_SETINI, wardmk2's --ini): read once per process, at its first use.
inline constexpr const char* kWardenIniVariable = "WARDEN_INI";

// The Warden.Ini a program reads, and what "HERE" stands for in it.
struct SettingsFile {
    std::string path;           // empty: there is none (the current directory holds none)
    std::string hereDirectory;  // the named file's directory, or the current directory
    std::string named;          // the name as the program or WARDEN_INI gave it; empty: none
    std::string problem;        // why the named file cannot be read; empty when it can
};

// The Warden.Ini to read: the file `named` names when it is not empty, else the one WARDEN_INI
// names (as read at its first use), else the Warden.Ini of the current directory. A named file
// is made absolute against the current directory; "HERE" then stands for its directory. A named
// file that is missing, or is no regular file, or cannot be read, is an error (`problem`), never
// a fall-back to another file.
SettingsFile chooseSettingsFile(std::string_view named);

// The Warden.Ini of `currentDirectory`: the directory, one '/' unless it ends with one, and
// "Warden.Ini" (found without regard to letter case when the exact name is missing). Empty when
// the current directory is unknown (empty): there is then no Warden.Ini to read.
std::string wardenIniPath(std::string_view currentDirectory);

// Whether "HERE" in the entry means the current directory.
enum class HereRule { CurrentDirectory, Literal };

// One entry of section "Warden" and the file it came from.
struct WardenEntry {
    std::string value;
    std::string file;  // empty when neither file has the entry
};

// One entry of section "Warden": read from `wardenIni` (skipped when empty); "HERE" becomes
// `currentDirectory` when `here` says so; when still blank, read from the system's WIN.INI,
// where "HERE" is not interpreted. Blank when neither has it.
WardenEntry findWardenEntry(std::string_view wardenIni, std::string_view currentDirectory,
                            std::string_view entry, HereRule here);
// The value findWardenEntry finds.
std::string readWardenEntry(std::string_view wardenIni, std::string_view currentDirectory,
                            std::string_view entry, HereRule here);

// `directory` with a trailing '/' added unless it has one; blank stays blank.
std::string withTrailingSeparator(std::string_view directory);

// The security directory by the rules above: entry "path" of `wardenIni` (skipped when empty),
// "HERE" standing for `hereDirectory`, else of WIN.INI, else the system directory, ending with
// '/'. `file` names the settings file that gave it, empty for the system directory.
WardenEntry chooseSecurityDirectory(std::string_view wardenIni, std::string_view hereDirectory);

// The security directory of the process right now: chooseSecurityDirectory with the Warden.Ini
// of chooseSettingsFile (no file named) and "HERE" standing for its directory.
std::string securityDirectory();

}  // namespace warden::store
