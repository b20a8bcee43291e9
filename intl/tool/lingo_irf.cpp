// lingo-irf: creates, fills, exports and lists table-form language resource files.
//
//   lingo-irf create FILE              a new, empty table-form file
//   lingo-irf import FILE INIFILE      the texts of an INI-form file into FILE
//   lingo-irf export FILE INIFILE      the texts of FILE as a new INI-form file
//   lingo-irf list FILE                one line per record: language, section, user code, key,
//                                      text (tab-separated)
//
// --oem with import or export: the INI-form texts are in the OEM character set. Every file
// argument is a path from the current directory. Each failure says why; the exit status is 0
// done, 1 failed (or an import that found no text), 2 wrong arguments
// (runtime/program/tool_usage.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "intl/resource_table.h"
#include "intl/tool/resource_transfer.h"
#include "runtime/program/tool_usage.h"
#include "runtime/settings/regular_file.h"

namespace {

namespace tool = warden::lingo::tool;
using warden::runtime::kToolDone;
using warden::runtime::kToolFailed;

const warden::runtime::ToolDescription kTool{
    "lingo-irf",
    "lingo-irf create FILE\n"
    "lingo-irf import [--oem] FILE INIFILE\n"
    "lingo-irf export [--oem] FILE INIFILE\n"
    "lingo-irf list FILE",
    "Maintains table-form language resource files, the form that liblingo reads with the option\n"
    "LINGO_TABLE_FILE.\n"
    "\n"
    "Commands:\n"
    "  create FILE           make a new, empty table-form file\n"
    "  import FILE INIFILE   add or replace the texts of the INI-form file INIFILE in FILE\n"
    "  export FILE INIFILE   write the texts of FILE into the new INI-form file INIFILE\n"
    "  list FILE             print one line per text: language, section, user code, key and\n"
    "                        text, separated by tabs\n"
    "\n"
    "In the INI form a section is a language code and a section (\"[enuMessages]\"); an entry\n"
    "name may start with a user code (\"12NoFile\"); section [Intl] holds language settings.\n"
    "File names are paths from the current directory.\n"
    "\n"
    "Options:\n"
    "  --oem       with import and export: the INI-form texts are in the OEM character set\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 failed or nothing to import, 2 wrong arguments.\n"};

int fail(const std::string& why) {
    std::cerr << kTool.name << ": " << why << '\n';
    return kToolFailed;
}

// Why the file `path` cannot be read; empty when it can.
std::string unreadable(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return error ? error.message() : "no such file";  // a link loop, say
    }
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
    return fail(path + ": cannot write it: " + reason);
}

int finish(const tool::TransferReport& report, const std::string& done) {
    for (const std::string& line : report.skipped) {
        std::cerr << kTool.name << ": skipped " << line << '\n';
    }
    if (report.failed()) {
        return fail(report.failure);
    }
    if (!done.empty()) {
        std::cerr << kTool.name << ": " << report.stored << ' ' << done << '\n';
    }
    return kToolDone;
}

int create(const std::string& file) {
    const std::filesystem::path path(tool::filePath(file));
    const std::string directory = path.parent_path().string();
    std::error_code error;
    if (struct stat there{}; ::lstat(path.c_str(), &there) == 0) {
        return fail(path.string() + ": exists already");  // also a link, never created through
    }
    if (!std::filesystem::is_directory(directory, error)) {
        return fail(path.string() + ": the directory " + directory + " does not exist");
    }
    if (::access(directory.c_str(), W_OK) != 0) {
        return fail(path.string() + ": the directory " + directory + " is not writable");
    }
    const int driverError = warden::lingo::createResourceFile(path.string());
    if (driverError != 0) {
        return fail(path.string() + ": cannot create it: " +
                    std::string(warden::tables::standardErrorText(driverError)));
    }
    return kToolDone;
}

int import(const std::string& file, const std::string& iniArgument, bool oem) {
    const std::string iniFile = tool::filePath(iniArgument);
    if (const std::string why = unreadable(iniFile); !why.empty()) {
        return fail(iniFile + ": " + why);
    }
    tool::TransferReport report;
    const auto records = tool::readIniForm(iniFile, oem, report);
    if (report.failed()) {
        return finish(report, "");
    }
    if (records.empty()) {
        finish(report, "");
        return fail("warning: " + iniFile +
                    " holds no text to import (its sections are named by a language code and a "
                    "section, like [enuMessages], or [Intl])");
    }
    const std::string path = tool::filePath(file);
    tool::storeRecords(path, records, report);
    return finish(report, "texts imported into " + path);
}

int exportTexts(const std::string& file, const std::string& iniArgument, bool oem) {
    const std::string iniFile = tool::filePath(iniArgument);
    struct stat there {};
    if (::lstat(iniFile.c_str(), &there) == 0) {
        return fail(iniFile + ": exists already");
    }
    tool::TransferReport report;
    const std::string text = tool::writeIniForm(tool::filePath(file), oem, report);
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
    const bool written = warden::runtime::writeAll(out, text);
    const std::string reason = written ? std::string() : warden::runtime::systemReason();
    if (::close(out) != 0 && written) {
        return removed(iniFile, warden::runtime::systemReason());
    }
    if (!written) {
        return removed(iniFile, reason);
    }
    return finish(report, "texts exported to " + iniFile);
}

}  // namespace

int main(int argc, char** argv) {
    bool oem = false;
    std::vector<std::string> operands;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--help") {
            warden::runtime::printHelp(kTool, std::cout);
            return kToolDone;
        }
        if (argument == "--version") {
            warden::runtime::printVersion(kTool, std::cout);
            return kToolDone;
        }
        if (argument == "--oem") {
            oem = true;
        } else if (argument.size() > 1 && argument.starts_with("-")) {
            return warden::runtime::usageError(kTool, "unknown option '" + argument + "'",
                                               std::cerr);
        } else {
            operands.push_back(argument);
        }
    }
    if (operands.empty()) {
        return warden::runtime::usageError(kTool, "a command is needed", std::cerr);
    }
    const std::string& command = operands[0];
    const std::size_t files = operands.size() - 1;
    if ((command == "create" || command == "list") && oem) {
        return warden::runtime::usageError(kTool, "--oem goes with import and export", std::cerr);
    }
    if (command == "create" && files == 1) {
        return create(operands[1]);
    }
    if (command == "import" && files == 2) {
        return import(operands[1], operands[2], oem);
    }
    if (command == "export" && files == 2) {
        return exportTexts(operands[1], operands[2], oem);
    }
    if (command == "list" && files == 1) {
        tool::TransferReport report;
        tool::listRecords(tool::filePath(operands[1]), std::cout, report);
        return finish(report, "");
    }
    if (command == "create" || command == "import" || command == "export" || command == "list") {
        return warden::runtime::usageError(kTool, "wrong number of files for " + command,
                                           std::cerr);
    }
    return warden::runtime::usageError(kTool, "unknown command '" + command + "'", std::cerr);
}
