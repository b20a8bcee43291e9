// What the fall-back chain of languages costs the text look-up (the library's own look-up, as
// the exports call it), side by side in one run:
// - both forms with no chain set, found and missing: against the look-up as it was before the
//   chain (lookup_before_chain.h, its code kept for this), which is all a look-up without a
//   chain must do;
// - both forms, a chain of two languages that finds the text in the second: against the direct
//   find of the same text in the language in force.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/lingo/lookup_before_chain.h"
#include "bench/support/figures.h"
#include "bench/support/scratch_directory.h"
#include "intl/library.h"
#include "intl/options.h"
#include "intl/resource_table.h"
#include "intl/text_lookup.h"

namespace {

using warden::bench::Figure;
namespace lingo = warden::lingo;
using warden::bench::ScratchDirectory;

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
        // The same texts in French, with a chain to English that finds each of them there.
        std::string chained = "[Intl]\nsLanguage=fra\nsLanguageFallback=enu\n" +
                              ini.substr(ini.find("[enuMessages]"));
        chainedPath = directory.write("chained.ini", chained);
        chainedSystem.write("WIN.INI", "[Intl]\nsLanguage=fra\nsLanguageFallback=enu\n");
        tablePath = directory.file("Lang.irf");
        if (lingo::createResourceFile(tablePath) != 0) {
            throw std::runtime_error("cannot create the table-form file");
        }
        lingo::ResourceTable table;
        table.open(tablePath);
        std::vector<lingo::ResourceRecord> records;
        for (int i = 0; i < 1000; ++i) {
            records.push_back({{"enu", "Messages", 0, "Key" + std::to_string(i)},
                               "The text number " + std::to_string(i),
                               ""});
        }
        table.storeAll(records);
    }
    ~Files() { lingo::resourceTable().close(); }

    ScratchDirectory directory{"warden-text-bench"};
    // A second system directory, whose WIN.INI names French with a chain to English.
    ScratchDirectory chainedSystem{"warden-text-bench-chained"};
    std::string iniPath;
    std::string chainedPath;
    std::string tablePath;
};

Files& files() {
    static Files instance;
    return instance;
}

constexpr const char* kExpected = "The text number 500";

void lookUpIniText(benchmark::State& state, uint32_t options) {
    lingo::setProjectIni(files().iniPath);
    if (lingo::lookUpText("Key500", "dflt", "Messages", options) != kExpected) {
        state.SkipWithError("the INI-form text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(lingo::lookUpText("Key500", "dflt", "Messages", options));
    }
}

void CoreIniLookupFound(benchmark::State& state) {
    lookUpIniText(state, 0);
}
BENCHMARK(CoreIniLookupFound);

void CoreIniLookupFoundProjectLanguage(benchmark::State& state) {
    lookUpIniText(state, lingo::option::kProjectLanguage);
}
BENCHMARK(CoreIniLookupFoundProjectLanguage);

// --- without a chain, against the look-up before it had one ---------------------------------

void CoreIniLookupFoundBeforeTheChain(benchmark::State& state) {
    lingo::setProjectIni(files().iniPath);
    if (warden::bench::lookUpTextBeforeTheChain("Key500", "dflt", "Messages", 0) != kExpected) {
        state.SkipWithError("the INI-form text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            warden::bench::lookUpTextBeforeTheChain("Key500", "dflt", "Messages", 0));
    }
}
BENCHMARK(CoreIniLookupFoundBeforeTheChain);

void CoreIniLookupMissing(benchmark::State& state) {
    lingo::setProjectIni(files().iniPath);
    for (auto _ : state) {
        benchmark::DoNotOptimize(lingo::lookUpText("Absent", "dflt", "Messages", 0));
    }
}
BENCHMARK(CoreIniLookupMissing);

void CoreIniLookupMissingBeforeTheChain(benchmark::State& state) {
    lingo::setProjectIni(files().iniPath);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            warden::bench::lookUpTextBeforeTheChain("Absent", "dflt", "Messages", 0));
    }
}
BENCHMARK(CoreIniLookupMissingBeforeTheChain);

void CoreTableLookupFound(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath);
    if (lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kTableFile) != kExpected) {
        state.SkipWithError("the table-form text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kTableFile));
    }
}
BENCHMARK(CoreTableLookupFound);

void CoreTableLookupFoundBeforeTheChain(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath);
    if (warden::bench::lookUpTextBeforeTheChain("Key500", "dflt", "Messages",
                                                lingo::option::kTableFile) != kExpected) {
        state.SkipWithError("the table-form text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(warden::bench::lookUpTextBeforeTheChain(
            "Key500", "dflt", "Messages", lingo::option::kTableFile));
    }
}
BENCHMARK(CoreTableLookupFoundBeforeTheChain);

void CoreTableLookupMissing(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lingo::lookUpText("Absent", "dflt", "Messages", lingo::option::kTableFile));
    }
}
BENCHMARK(CoreTableLookupMissing);

void CoreTableLookupMissingBeforeTheChain(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath);
    for (auto _ : state) {
        benchmark::DoNotOptimize(warden::bench::lookUpTextBeforeTheChain(
            "Absent", "dflt", "Messages", lingo::option::kTableFile));
    }
}
BENCHMARK(CoreTableLookupMissingBeforeTheChain);

// --- a chain of two that finds the text in the second language --------------------------------

void CoreIniLookupThroughChainOfTwo(benchmark::State& state) {
    lingo::setProjectIni(files().chainedPath);
    const uint32_t options = lingo::option::kProjectLanguage;
    if (lingo::lookUpText("Key500", "dflt", "Messages", options) != kExpected) {
        state.SkipWithError("the chain did not find the text");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(lingo::lookUpText("Key500", "dflt", "Messages", options));
    }
}
BENCHMARK(CoreIniLookupThroughChainOfTwo);

// The table form's chain of two, with its language and chain from WIN.INI: the record missing in
// French costs the table form's fall-backs and key check before English is fetched, in the same
// read transaction.
void CoreTableLookupThroughChainOfTwo(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath);
    setenv("WINDIR", files().chainedSystem.path().c_str(), 1);
    if (lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kTableFile) != kExpected) {
        state.SkipWithError("the chain did not find the text");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kTableFile));
    }
    setenv("WINDIR", files().directory.path().c_str(), 1);
}
BENCHMARK(CoreTableLookupThroughChainOfTwo);

WARDEN_FIGURE(Figure("GETTEXT, INI form, found, no chain set", "CoreIniLookupFound")
                  .against("CoreIniLookupFoundBeforeTheChain", "the look-up before the chain")
                  .atMost(1.05));
WARDEN_FIGURE(Figure("GETTEXT, INI form, not found, no chain set", "CoreIniLookupMissing")
                  .against("CoreIniLookupMissingBeforeTheChain", "the look-up before the chain")
                  .atMost(1.05));
WARDEN_FIGURE(Figure("GETTEXT, table form, found, no chain set", "CoreTableLookupFound")
                  .against("CoreTableLookupFoundBeforeTheChain", "the look-up before the chain")
                  .atMost(1.05));
WARDEN_FIGURE(Figure("GETTEXT, table form, not found, no chain set", "CoreTableLookupMissing")
                  .against("CoreTableLookupMissingBeforeTheChain", "the look-up before the chain")
                  .atMost(1.05));
WARDEN_FIGURE(Figure("GETTEXT, INI form, chain of two, found in the second language",
                     "CoreIniLookupThroughChainOfTwo")
                  .against("CoreIniLookupFoundProjectLanguage",
                           "the direct find of the same text in the language in force")
                  .atMost(1.5));

WARDEN_FIGURE(Figure("GETTEXT, table form, chain of two, found in the second language",
                     "CoreTableLookupThroughChainOfTwo")
                  .against("CoreTableLookupFound",
                           "the direct find of the same text in the language in force")
                  .atMost(1.5));

}  // namespace
