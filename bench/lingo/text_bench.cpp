// GETTEXT, called through liblingo.so as a host calls it (the library's lock, the result copied
// into the export's buffer), against the least work a look-up of its kind must do, side by side
// in one run:
// - INI form, unchanged files, entry found: against one stat() of the resource file, the least
//   a look-up that reads the file afresh at every call would do before it even parses; also
//   while another file of the same directory is written 100 times a second;
// - table form, entry found: against a raw prepared SQLite point lookup of the same record's two
//   text columns by the same key values (one statement, so its own read transaction).
// The table-form file is made as its maintainers make one, with lingo-irf from the INI form.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/support/figures.h"
#include "bench/support/raw_sqlite.h"
#include "bench/support/scratch_directory.h"
#include "lingo.h"

namespace {

using warden::bench::Figure;
using warden::bench::RawConnection;
using warden::bench::ScratchDirectory;

// Names the language file the exports use.
void useLanguageFile(const std::string& path) {
    if (path.size() >= sizeof PROJECTINI) {
        throw std::runtime_error("the language file's path is too long for PROJECTINI");
    }
    std::memset(PROJECTINI, 0, sizeof PROJECTINI);
    std::memcpy(PROJECTINI, path.data(), path.size());
}

// Runs lingo-irf with `arguments`; false when it failed.
bool runLingoIrf(const std::string& arguments) {
    const std::string command =
        std::string("'") + LINGO_IRF_PROGRAM + "' " + arguments + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A system directory with WIN.INI, an INI-form and a table-form resource file of 1000 texts.
struct Files {
    Files() {
        setenv("WINDIR", directory.path().c_str(), 1);
        directory.write("WIN.INI", "[Intl]\nsLanguage=enu\niDate=1\n");
        std::string ini = "[Intl]\nsLanguage=enu\n[enuMessages]\n";
        for (int i = 0; i < 1000; ++i) {
            ini += "Key" + std::to_string(i) + "=The text number " + std::to_string(i) + "\n";
        }
        iniPath = directory.write("lang.ini", ini);
        tablePath = directory.file("Lang.irf");
        if (!runLingoIrf("create '" + tablePath + "'") ||
            !runLingoIrf("import '" + tablePath + "' '" + iniPath + "'")) {
            throw std::runtime_error("lingo-irf cannot make the table-form file");
        }
    }

    ScratchDirectory directory{"warden-text-bench"};
    std::string iniPath;
    std::string tablePath;
};

Files& files() {
    static Files instance;
    return instance;
}

constexpr const char* kExpected = "The text number 500";

void lookUpText(benchmark::State& state, const std::string& file, uint32_t options) {
    setenv("WINDIR", files().directory.path().c_str(), 1);
    useLanguageFile(file);
    if (std::strcmp(GETTEXT("Key500", "dflt", "Messages", options, 0, 0), kExpected) != 0) {
        state.SkipWithError("the text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(GETTEXT("Key500", "dflt", "Messages", options, 0, 0));
    }
}

void IniLookupFound(benchmark::State& state) {
    lookUpText(state, files().iniPath, 0);
}
BENCHMARK(IniLookupFound);

void IniLookupFoundProjectLanguage(benchmark::State& state) {
    lookUpText(state, files().iniPath, LINGO_PROJECT_LANGUAGE);
}
BENCHMARK(IniLookupFoundProjectLanguage);

// Another file beside the resource file, rewritten every 10 ms by another process for as long
// as the benchmark runs (each write raises change events in the directory the look-up watches).
// A process rather than a thread, so that the look-up's own process stays single-threaded like
// the other figures' (a second thread makes every system call on a descriptor take a reference).
void IniLookupFoundWhileTheDirectoryIsWritten(benchmark::State& state) {
    const std::string neighbour = files().directory.file("neighbour.dat");
    const pid_t writer = fork();
    if (writer == 0) {
        std::string contents;
        for (;;) {
            contents += 'x';
            const int file = ::open(neighbour.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (::write(file, contents.data(), contents.size()) < 0) {
                // A failed write is a change all the same: the file was truncated.
            }
            ::close(file);
            ::usleep(10000);
        }
    }
    lookUpText(state, files().iniPath, 0);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
}
BENCHMARK(IniLookupFoundWhileTheDirectoryIsWritten);

// Anchor of the INI-form figures: one stat() of the resource file.
void StatOfResourceFile(benchmark::State& state) {
    const std::string path = files().iniPath;
    struct stat info {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(path.c_str(), &info));
    }
}
BENCHMARK(StatOfResourceFile);

void TableLookupFound(benchmark::State& state) {
    lookUpText(state, files().tablePath, LINGO_TABLE_FILE);
}
BENCHMARK(TableLookupFound);

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Anchor of the table form: the found record's two text columns by its four key values, in one
// prepared statement (its own read transaction), the short text copied out as the result. The
// file keeps the write-ahead log the library gives the files it makes.
void RawSqlitePointLookup(benchmark::State& state) {
    RawConnection raw(files().tablePath);
    sqlite3_stmt* statement = raw.prepare(
        "SELECT SHORTVARIABLE, LONGVARIABLE FROM records WHERE LANGUAGE=?1 AND "
        "FILESECTION=?2 AND USERCODE=?3 AND VARIABLE=?4");
    const std::string language = padded("enu", 3);
    const std::string section = padded("Messages", 40);
    const std::string key = padded("Key500", 40);
    sqlite3_bind_blob(statement, 1, language.data(), 3, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, section.data(), 40, SQLITE_STATIC);
    sqlite3_bind_int(statement, 3, 0);
    sqlite3_bind_blob(statement, 4, key.data(), 40, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        state.SkipWithError("the raw lookup found nothing");
    }
    sqlite3_reset(statement);
    for (auto _ : state) {
        if (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(
                std::string(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, 0))));
        }
        sqlite3_reset(statement);
    }
}
BENCHMARK(RawSqlitePointLookup);

WARDEN_FIGURE(Figure("GETTEXT, INI form, found", "IniLookupFound")
                  .against("StatOfResourceFile", "one stat() of the file")
                  .atMost(0.5));
WARDEN_FIGURE(Figure("GETTEXT, INI form, found, ProjectLanguage", "IniLookupFoundProjectLanguage")
                  .against("StatOfResourceFile", "one stat() of the file")
                  .atMost(0.5));
WARDEN_FIGURE(Figure("GETTEXT, INI form, while another file of its directory is written "
                     "100 times a second",
                     "IniLookupFoundWhileTheDirectoryIsWritten")
                  .against("StatOfResourceFile", "one stat() of the file")
                  .atMost(0.5));
WARDEN_FIGURE(Figure("GETTEXT, table form, found", "TableLookupFound")
                  .against("RawSqlitePointLookup",
                           "raw prepared point lookup in its own read transaction")
                  .atMost(1.2));

}  // namespace
