// lingo-irf: creates, fills, exports, lists and checks language resource files.
//
//   lingo-irf create FILE              a new, empty table-form file
//   lingo-irf import FILE INIFILE      the texts of an INI-form file into FILE
//   lingo-irf export FILE INIFILE      the texts of FILE as a new INI-form file
//   lingo-irf list FILE                one line per record: language, section, user code, key,
//                                      text (tab-separated), in the terminal's code set
//   lingo-irf check FILE               what a translator must know: missing keys, clashing access
//                                      letters, the wrong code page, keys no window uses
//
// --encoding utf-8|cp850|cp1252 with import, export and check names the INI form's code page
// (--oem is --encoding cp850); an import without it refuses a file that holds UTF-8. --against
// LANGUAGE|FILE with check names the reference. Every file argument is a path from the current
// directory. Each failure says why; the exit status is 0 done, 1 failed (an import that found no
// text, a check that found an error), 2 wrong arguments (runtime/program/tool_usage.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "intl/charset.h"
#include "intl/resource_table.h"
#include "intl/tool/language_check.h"
#include "intl/tool/resource_transfer.h"
#include "intl/tool/text_encoding.h"
#include "runtime/program/tool_usage.h"
#include "runtime/settings/regular_file.h"

namespace {

namespace tool = warden::lingo::tool;
using warden::runtime::kToolDone;
using warden::runtime::kToolFailed;

// Turns the command line into one of five actions on language files. main collects options and
// operands, refuses options that do not fit the command, then hands over to the function for that
// command, which makes its file arguments absolute before using them. The reading, storing and
// checking happen in the library functions of the tool namespace, which describe the outcome in a
// report; finish, or check for its own report, turns that into messages and an exit status.
// Standard output carries only requested results, such as records or findings, while problems and
// counts go to standard error.
const warden::runtime::ToolDescription kTool{
    "lingo-irf",
    "lingo-irf create FILE\n"
    "lingo-irf import [--encoding ENCODING | --oem] FILE INIFILE\n"
    "lingo-irf export [--encoding ENCODING | --oem] FILE INIFILE\n"
    "lingo-irf list FILE\n"
    "lingo-irf check [--encoding ENCODING] [--against LANGUAGE|FILE] FILE",
    "Maintains language resource files: the table form, which liblingo reads with the option\n"
    "LINGO_TABLE_FILE, and checks of either form.\n"
    "\n"
    "Commands:\n"
    "  create FILE           make a new, empty table-form file\n"
    "  import FILE INIFILE   add or replace the texts of the INI-form file INIFILE in FILE\n"
    "  export FILE INIFILE   write the texts of FILE into the new INI-form file INIFILE\n"
    "  list FILE             print one line per text: language, section, user code, key and\n"
    "                        text, separated by tabs, in the terminal's code set\n"
    "  check FILE            report keys of the reference language that another language\n"
    "                        lacks, access letters that clash in a window of the libraries,\n"
    "                        texts in the wrong code page (errors) and keys of the libraries'\n"
    "                        sections that no window uses (warnings)\n"
    "\n"
    "In the INI form a section is a language code and a section (\"[enuMessages]\"); an entry\n"
    "name may start with a user code (\"12NoFile\"); section [Intl] holds language settings.\n"
    "A section whose code is no language [Intl] names, and whose rest is no section of the file\n"
    "or of the libraries, is left out with a warning. File names are paths from the current\n"
    "directory.\n"
    "\n"
    "Options:\n"
    "  --encoding ENCODING   with import, export and check: the code page of the INI form,\n"
    "                        utf-8, cp850 or cp1252. Without it an import takes code page 1252\n"
    "                        and refuses a file that holds UTF-8, an export writes code page\n"
    "                        1252, and a check reads code page 850 (as the libraries read\n"
    "                        their own texts)\n"
    "  --oem                 with import and export: --encoding cp850\n"
    "  --against LANGUAGE|FILE\n"
    "                        with check: the reference whose keys every language must have, a\n"
    "                        language code of FILE or another language file (its own\n"
    "                        language); enu (English) by default\n"
    "  --help                print this text and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 failed, nothing to import or an error found, 2 wrong arguments.\n"};

// Hands back the failed status, so that a caller can print the reason and leave in a single return
// statement.
int fail(const std::string& why) {
    std::cerr << kTool.name << ": " << why << '\n';
    return kToolFailed;
}

// Why the file `path` cannot be read; empty when it can.
std::string unreadable(const std::string& path) {
    // With an error code, exists does not throw. A missing file leaves the code clear, while a
    // path that cannot be resolved sets it; that tells the two messages apart.
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return error ? error.message() : "no such file";  // a link loop, say
    }
    // Asked separately because a directory can pass the readability test below.
    if (std::filesystem::is_directory(path, error)) {
        return "a directory, not a file";
    }
    if (::access(path.c_str(), R_OK) != 0) {
        return "not readable";
    }
    return {};
}

// A file this run made but could not finish is removed; the failure says why.
int removed(const std::string& path, const std::string& reason) {
    ::unlink(path.c_str());
    // The reason arrives as finished text, taken before unlink could replace the system's last
    // error.
    return fail(path + ": cannot write it: " + reason);
}

// Reports a transfer and gives its exit status. Left-out items and warnings are printed before the
// failure is looked at, so they appear even when the transfer failed.
int finish(const tool::TransferReport& report, const std::string& done) {
    for (const std::string& line : report.skipped) {
        std::cerr << kTool.name << ": skipped " << line << '\n';
    }
    for (const std::string& line : report.warnings) {
        std::cerr << kTool.name << ": warning: " << line << '\n';
    }
    if (report.failed()) {
        return fail(report.failure);
    }
    // With 12 stored texts and "texts exported to /tmp/a.ini" this prints "12 texts exported to
    // /tmp/a.ini". Callers pass an empty `done` when a count would say nothing useful.
    if (!done.empty()) {
        std::cerr << kTool.name << ": " << report.stored << ' ' << done << '\n';
    }
    return kToolDone;
}

int create(const std::string& file) {
    // The absolute path matters for the directory tests: a bare "my.dat" has no parent of its own,
    // and an empty directory name would be refused below.
    const std::filesystem::path path(tool::filePath(file));
    const std::string directory = path.parent_path().string();
    std::error_code error;
    // lstat looks at the name itself, so a link whose target is gone also counts as existing,
    // where stat would report nothing there.
    if (struct stat there{}; ::lstat(path.c_str(), &there) == 0) {
        return fail(path.string() + ": exists already");  // also a link, never created through
    }
    // The error code only keeps the call from throwing; a directory that cannot be examined is
    // refused like one that is missing.
    if (!std::filesystem::is_directory(directory, error)) {
        return fail(path.string() + ": the directory " + directory + " does not exist");
    }
    if (::access(directory.c_str(), W_OK) != 0) {
        return fail(path.string() + ": the directory " + directory + " is not writable");
    }
    // Zero means the file was made; any other number is a driver error that standardErrorText puts
    // into words.
    const int driverError = warden::lingo::createResourceFile(path.string());
    if (driverError != 0) {
        return fail(path.string() + ": cannot create it: " +
                    std::string(warden::tables::standardErrorText(driverError)));
    }
    return kToolDone;
}

// Reads the whole INI form before the table file is opened, so a source that is refused leaves the
// table untouched. The table file must exist already, since storing does not create it.
int import(const std::string& file, const std::string& iniArgument,
           std::optional<tool::Encoding> encoding) {
    const std::string iniFile = tool::filePath(iniArgument);
    if (const std::string why = unreadable(iniFile); !why.empty()) {
        return fail(iniFile + ": " + why);
    }
    tool::TransferReport report;
    const auto records = tool::readIniForm(iniFile, encoding, report);
    if (report.failed()) {
        return finish(report, "");
    }
    // The first call prints which sections were skipped, and its status is dropped because the
    // report itself has not failed; the second makes the run end with status 1.
    if (records.empty()) {
        finish(report, "");
        return fail("warning: " + iniFile +
                    " holds no text to import (its sections are named by a language code and a "
                    "section, like [enuMessages], or [Intl])");
    }
    const std::string path = tool::filePath(file);
    // A failure to open or store is left in the report, so the finish below decides between the
    // count and the error.
    tool::storeRecords(path, records, report);
    return finish(report, "texts imported into " + path);
}

// Builds the complete INI text in memory first, so a table that cannot be read leaves no output
// file behind.
int exportTexts(const std::string& file, const std::string& iniArgument, tool::Encoding encoding) {
    const std::string iniFile = tool::filePath(iniArgument);
    struct stat there {};
    // An early answer that saves reading the table; the exclusive open below still decides, as the
    // name may appear in between.
    if (::lstat(iniFile.c_str(), &there) == 0) {
        return fail(iniFile + ": exists already");
    }
    tool::TransferReport report;
    const std::string text = tool::writeIniForm(tool::filePath(file), encoding, report);
    if (report.failed()) {
        return finish(report, "");
    }
    // Made exclusively: a name that is there, also a link (which would be written through),
    // is never overwritten; a file not written whole is removed again.
    const int out = ::open(iniFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        return fail(iniFile + (errno == EEXIST
                                   ? ": exists already"
                                   : ": cannot write it: " + warden::runtime::systemReason()));
    }
    // The reason for a failed write is fetched at once, before close can replace it with another
    // error.
    const bool written = warden::runtime::writeAll(out, text);
    const std::string reason = written ? std::string() : warden::runtime::systemReason();
    // close comes first in the condition so that it runs in either case. Its own failure counts
    // only after a complete write; otherwise the earlier reason is the one reported.
    if (::close(out) != 0 && written) {
        return removed(iniFile, warden::runtime::systemReason());
    }
    if (!written) {
        return removed(iniFile, reason);
    }
    return finish(report, "texts exported to " + iniFile);
}

int check(const std::string& file, const std::optional<tool::Encoding>& encoding,
          const std::optional<std::string>& against) {
    tool::CheckRequest request;
    request.file = tool::filePath(file);
    // The default differs from import and export, which both fall back to code page 1252.
    request.iniEncoding = encoding.value_or(tool::Encoding::kCp850);
    if (against) {
        // Three letters that name no file are a language code.
        const bool language =
            against->size() == 3 &&
            std::all_of(against->begin(), against->end(),
                        [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }) &&
            !std::filesystem::exists(*against);
        // With no such file in the current directory, "DEU" becomes the reference language "deu".
        // A file named "DEU" there takes precedence, and "de" or "d1u" is taken as a path.
        if (language) {
            request.referenceLanguage = warden::lingo::lowerCase(*against);
        } else {
            request.referenceFile = tool::filePath(*against);
        }
    }
    const tool::CheckReport report = tool::checkLanguageFile(request);
    if (!report.failure.empty()) {
        return fail(report.failure);
    }
    // Fetched once for all findings, whose texts are held in the ANSI code page and converted as
    // they are printed.
    const std::string codeSet = tool::terminalCodeSet();
    for (const tool::CheckFinding& finding : report.findings) {
        std::cout << (finding.error ? "error: " : "warning: ")
                  << tool::ansiToCodeSet(finding.text, codeSet) << '\n';
    }
    // Gives "1 error", but "0 errors" and "2 errors".
    const auto count = [](int number, const char* what) {
        return std::to_string(number) + " " + what + (number == 1 ? "" : "s");
    };
    std::cerr << kTool.name << ": " << request.file << ": " << count(report.errors(), "error")
              << ", " << count(report.warnings(), "warning") << '\n';
    // Warnings alone leave the status at 0; a single error makes it 1.
    return report.errors() == 0 ? kToolDone : kToolFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<tool::Encoding> encoding;
    bool oem = false;
    std::optional<std::string> against;
    std::vector<std::string> operands;
    // Every wrong use ends through this, so the caller returns the status it gives and no command
    // runs.
    const auto usage = [](const std::string& problem) {
        return warden::runtime::usageError(kTool, problem, std::cerr);
    };
    // Options may stand before, between or after the operands, and a repeated --encoding or
    // --against replaces the earlier one.
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        // Acts as soon as it is reached: arguments after it are not looked at, but a wrong option
        // before it has already ended the run.
        if (argument == "--help") {
            warden::runtime::printHelp(kTool, std::cout);
            return kToolDone;
        }
        if (argument == "--version") {
            warden::runtime::printVersion(kTool, std::cout);
            return kToolDone;
        }
        // An option's value follows it, or "=" within the same argument.
        const auto valueOf = [&](std::string_view option) -> std::optional<std::string> {
            // Taking the following argument moves `index` on, so the loop does not read the value
            // again as an operand. At the end of the line the value is an empty string; nullopt is
            // kept for "not this option".
            if (argument == option) {
                return index + 1 < argc ? std::optional<std::string>(argv[++index]) : std::string();
            }
            // For "--encoding=cp850" the option has 10 characters, so the value starts at position
            // 11 and is "cp850".
            if (argument.starts_with(std::string(option) + "=")) {
                return argument.substr(option.size() + 1);
            }
            return std::nullopt;
        };
        if (argument == "--oem") {
            // Only noted here, because the command and a possible --encoding may still follow.
            oem = true;
        } else if (const auto name = valueOf("--encoding")) {
            encoding = tool::encodingNamed(*name);
            if (!encoding) {
                return usage("--encoding takes utf-8, cp850 or cp1252, not '" + *name + "'");
            }
        } else if (const auto reference = valueOf("--against")) {
            // Covers both "--against" as the last argument and "--against=" with nothing behind
            // it.
            if (reference->empty()) {
                return usage("--against needs a language or a file");
            }
            against = reference;
        } else if (argument.size() > 1 && argument.starts_with("-")) {
            // A lone "-" is too short to get here and becomes an operand. A file whose name begins
            // with "-" has to be given as "./-name".
            return usage("unknown option '" + argument + "'");
        } else {
            operands.push_back(argument);
        }
    }
    if (operands.empty()) {
        return usage("a command is needed");
    }
    const std::string& command = operands[0];
    // The first operand is the command, so "import a b" counts two files.
    const std::size_t files = operands.size() - 1;
    const bool transfers = command == "import" || command == "export";
    // Narrower than --encoding: check accepts "--encoding cp850" but not --oem. These option tests
    // come before the command is recognised, so an unknown command with --oem is told about the
    // option first.
    if (oem && !transfers) {
        return usage("--oem goes with import and export");
    }
    // Giving both is accepted when they agree, in either order.
    if (oem && encoding && *encoding != tool::Encoding::kCp850) {
        return usage("--oem is --encoding cp850, not " + std::string(tool::nameOf(*encoding)));
    }
    if (oem) {
        encoding = tool::Encoding::kCp850;
    }
    if (encoding && !transfers && command != "check") {
        return usage("--encoding goes with import, export and check");
    }
    if (against && command != "check") {
        return usage("--against goes with check");
    }
    if (command == "create" && files == 1) {
        return create(operands[1]);
    }
    if (command == "import" && files == 2) {
        // Passed on still optional, because for an import no encoding is a case of its own: code
        // page 1252 with UTF-8 refused.
        return import(operands[1], operands[2], encoding);
    }
    if (command == "export" && files == 2) {
        return exportTexts(operands[1], operands[2], encoding.value_or(tool::Encoding::kCp1252));
    }
    if (command == "list" && files == 1) {
        // listRecords counts its lines in the report, but the empty `done` keeps that count from
        // being printed.
        tool::TransferReport report;
        tool::listRecords(tool::filePath(operands[1]), std::cout, report, tool::terminalCodeSet());
        return finish(report, "");
    }
    if (command == "check" && files == 1) {
        return check(operands[1], encoding, against);
    }
    // A known command arrives here only when its number of files did not match above.
    if (command == "create" || command == "import" || command == "export" || command == "list" ||
        command == "check") {
        return usage("wrong number of files for " + command);
    }
    return usage("unknown command '" + command + "'");
}
