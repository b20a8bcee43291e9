// lingo-irf: creates, fills, exports and lists table-form language resource files.
//
//   lingo-irf create FILE              a new, empty table-form file
//   lingo-irf import FILE INIFILE      the texts of an INI-form file into FILE
//   lingo-irf export FILE INIFILE      the texts of FILE as a new INI-form file
//   lingo-irf list FILE                one line per record: language, section, user code, key,
//                                      text (tab-separated)
//
// --oem with import or export: the INI-form texts are in the OEM character set.
// Exit status: 0 done, 1 failed, 2 wrong arguments.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "intl/resource_table.h"
#include "intl/tool/resource_transfer.h"

namespace {

namespace tool = warden::lingo::tool;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usage() {
    std::cerr << "usage: lingo-irf create FILE\n"
                 "       lingo-irf import [--oem] FILE INIFILE\n"
                 "       lingo-irf export [--oem] FILE INIFILE\n"
                 "       lingo-irf list FILE\n";
    return kUsage;
}

int finish(const tool::TransferReport& report, const std::string& done) {
    for (const std::string& line : report.skipped) {
        std::cerr << "lingo-irf: skipped " << line << '\n';
    }
    if (report.failed) {
        std::cerr << "lingo-irf: failed\n";
        return kFailed;
    }
    if (!done.empty()) {
        std::cerr << "lingo-irf: " << report.stored << ' ' << done << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool oem = false;
    std::erase_if(arguments, [&oem](const std::string& argument) {
        const bool isOem = argument == "--oem";
        oem = oem || isOem;
        return isOem;
    });
    if (arguments.empty()) {
        return usage();
    }
    const std::string& command = arguments[0];
    tool::TransferReport report;
    if (command == "create" && arguments.size() == 2) {
        if (std::filesystem::exists(arguments[1])) {
            std::cerr << "lingo-irf: " << arguments[1] << " exists already\n";
            return kFailed;
        }
        const int error = warden::lingo::createResourceFile(arguments[1]);
        if (error != 0) {
            std::cerr << "lingo-irf: cannot create " << arguments[1] << " (error " << error
                      << ")\n";
            return kFailed;
        }
        return 0;
    }
    if (command == "import" && arguments.size() == 3) {
        if (!std::filesystem::exists(arguments[2])) {
            std::cerr << "lingo-irf: " << arguments[2] << " does not exist\n";
            return kFailed;
        }
        const auto records = tool::readIniForm(arguments[2], oem, report);
        tool::storeRecords(arguments[1], records, report);
        return finish(report, "texts imported");
    }
    if (command == "export" && arguments.size() == 3) {
        if (std::filesystem::exists(arguments[2])) {
            std::cerr << "lingo-irf: " << arguments[2] << " exists already\n";
            return kFailed;
        }
        const std::string text = tool::writeIniForm(arguments[1], oem, report);
        if (!report.failed) {
            std::ofstream out(arguments[2], std::ios::binary);
            out << text;
            report.failed = !out.flush();
        }
        return finish(report, "texts exported");
    }
    if (command == "list" && arguments.size() == 2) {
        tool::listRecords(arguments[1], std::cout, report);
        return finish(report, "");
    }
    return usage();
}
