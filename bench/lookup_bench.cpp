// The text look-up against the cheapest system operation it stands on, side by side in one run:
// - INI form, unchanged files, entry found, against one stat() of the resource file;
// - table form, entry found, against a raw prepared SQLite point lookup of the same record (one
//   statement, so its own read transaction).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "intl/library.h"
#include "intl/options.h"
#include "intl/resource_table.h"
#include "intl/text_lookup.h"

namespace {

namespace lingo = warden::lingo;

// A system directory with WIN.INI, an INI-form and a table-form resource file of 1000 texts.
class Files {
  public:
    // Writes the same thousand texts in both forms, so Key500 has one expected answer whichever
    // file is asked. WINDIR is set before WIN.INI is written and before any look-up runs, since
    // the benchmarks reach the library only after calling files().
    Files() {
        // The process number in the name keeps two runs at the same time from sharing, and at the
        // end deleting, one directory.
        directory_ = std::filesystem::temp_directory_path() /
                     ("warden-lookup-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory_);
        setenv("WINDIR", directory_.c_str(), 1);
        write("WIN.INI", "[Intl]\nsLanguage=enu\niDate=1\n");
        // The section name is the language joined to the section asked for: a look-up in
        // "Messages" with language enu finds its entries under [enuMessages].
        std::string ini = "[Intl]\nsLanguage=enu\n[enuMessages]\n";
        for (int i = 0; i < 1000; ++i) {
            ini += "Key" + std::to_string(i) + "=The text number " + std::to_string(i) + "\n";
        }
        iniPath_ = write("lang.ini", ini);
        tablePath_ = (directory_ / "Lang.irf").string();
        // Any result but 0 stops the set-up here. A static whose constructor throws counts as not
        // built, so the next call of files() would try again.
        if (lingo::createResourceFile(tablePath_) != 0) {
            throw std::runtime_error("cannot create the table-form file");
        }
        lingo::ResourceTable table;
        table.open(tablePath_);
        std::vector<lingo::ResourceRecord> records;
        for (int i = 0; i < 1000; ++i) {
            // The braces hold the four key values (language, section, user code 0, variable), then
            // the short text and an empty long text. RawSqlitePointLookup binds the same four
            // values.
            records.push_back({{"enu", "Messages", 0, "Key" + std::to_string(i)},
                               "The text number " + std::to_string(i),
                               ""});
        }
        table.storeAll(records);
    }
    // The library's shared table is closed before its file is deleted. The error_code overload
    // keeps a failed removal from throwing out of a destructor.
    ~Files() {
        lingo::resourceTable().close();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    const std::string& iniPath() const { return iniPath_; }
    const std::string& tablePath() const { return tablePath_; }

  private:
    std::string write(const std::string& name, const std::string& contents) const {
        const std::string path = (directory_ / name).string();
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
        return path;
    }

    std::filesystem::path directory_;
    std::string iniPath_;
    std::string tablePath_;
};

// Built at the first call, outside any timed loop, and kept until the program exits, so all
// benchmarks read the same files.
Files& files() {
    static Files instance;
    return instance;
}

void IniLookupFound(benchmark::State& state) {
    // The project file is shared library state that TableLookupFound points elsewhere, so each
    // look-up benchmark sets its own and can run alone or in any order.
    lingo::setProjectIni(files().iniPath());
    // Checks the answer once before timing, which also keeps the first look-up's cost out of the
    // figure. After SkipWithError here the loop below runs no iterations.
    if (lingo::lookUpText("Key500", "dflt", "Messages", 0) != "The text number 500") {
        state.SkipWithError("the INI-form text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(lingo::lookUpText("Key500", "dflt", "Messages", 0));
    }
}
BENCHMARK(IniLookupFound);

void IniLookupFoundProjectLanguage(benchmark::State& state) {
    lingo::setProjectIni(files().iniPath());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kProjectLanguage));
    }
}
BENCHMARK(IniLookupFoundProjectLanguage);

void StatOfResourceFile(benchmark::State& state) {
    const std::string path = files().iniPath();
    struct stat info {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(path.c_str(), &info));
    }
}
BENCHMARK(StatOfResourceFile);

void TableLookupFound(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath());
    if (lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kTableFile) !=
        "The text number 500") {
        state.SkipWithError("the table-form text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kTableFile));
    }
}
BENCHMARK(TableLookupFound);

// Fills with spaces up to width and cuts anything longer: "Key500" becomes 6 characters and 34
// spaces for a width of 40.
std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

void RawSqlitePointLookup(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(files().tablePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* statement = nullptr;
    // Prepared once, so the loop pays for running the statement and not for parsing it.
    sqlite3_prepare_v2(db,
                       "SELECT SHORTVARIABLE, LONGVARIABLE FROM records WHERE LANGUAGE=?1 AND "
                       "FILESECTION=?2 AND USERCODE=?3 AND VARIABLE=?4",
                       -1, &statement, nullptr);
    const std::string language = padded("enu", 3);
    const std::string section = padded("Messages", 40);
    const std::string key = padded("Key500", 40);
    // SQLITE_STATIC means SQLite keeps the pointer without copying, so the three strings must
    // outlive the statement. The keys are bound as blobs because SQLite never finds a text value
    // equal to a blob.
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
        // Ends the statement's read transaction but keeps its bindings, so the next step repeats
        // the same look-up. It must follow the copy above, as the column pointer is not valid
        // after a reset.
        sqlite3_reset(statement);
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
BENCHMARK(RawSqlitePointLookup);

}  // namespace
