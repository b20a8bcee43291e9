// The formatting operations, called through liblingo.so as a host calls them, against the least
// work an implementation that reads its settings afresh at every call must do (no goals are set for
// them; the figures show their cost):
// - LISTFORMAT of the user browse's list format (six headings looked up in the language file,
//   four pictures converted after WIN.INI), against one stat() of each of the two files;
// - LONGDATE of a day with the built-in names, against the C library's long date of the same
//   day in the same layout (strftime) and one stat() of WIN.INI;
// - NUMBERPIC of a currency amount, against one stat() of WIN.INI.
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#include "bench/support/figures.h"
#include "bench/support/scratch_directory.h"
#include "lingo.h"

namespace {

using warden::bench::Figure;
using warden::bench::ScratchDirectory;

// The user browse's list format, and the options the library passes with it.
constexpr const char* kBrowseFormat =
    "90L~First Name~@s20@85L~Surname~@S20@55L(4)~Login Code~@s8@46L~Level~@s10@55R(20)~Work "
    "Group~L(0)@n6@4R(4)@s1@";
constexpr uint32_t kPictureOptions = 0x00800002;
constexpr uint32_t kTextOptions = 0x00404000;

// A system directory with the regional settings of the United States in WIN.INI, and a language
// file in INI form with the browse's headings.
struct Settings {
    Settings() {
        setenv("WINDIR", directory.path().c_str(), 1);
        winIni = directory.write(
            "WIN.INI",
            "[Intl]\nsLanguage=enu\nsCountry=United States\niCountry=1\niDate=0\niTime=0\n"
            "iTLZero=0\niCurrency=0\niCurrDigits=2\niNegCurr=0\niLzero=1\niDigits=2\n"
            "s1159=AM\ns2359=PM\nsCurrency=$\nsThousand=,\nsDecimal=.\nsDate=/\nsTime=:\n"
            "sList=,\nsShortDate=M/d/yyyy\nsLongDate=dddd, MMMM dd, yyyy\n");
        languageFile = directory.write(
            "Lang.ini",
            "[Intl]\nsLanguage=enu\n[enuwd_operatorbrowse]\n?ListFormat1=First Name\n"
            "?ListFormat2=Surname\n?ListFormat3=Login Code\n?ListFormat4=Level\n"
            "?ListFormat5=Work Group\n?ListFormat6=\n");
        if (languageFile.size() >= sizeof PROJECTINI) {
            throw std::runtime_error("the language file's path is too long for PROJECTINI");
        }
    }

    // Names the language file the exports use.
    void use() const {
        setenv("WINDIR", directory.path().c_str(), 1);
        std::memset(PROJECTINI, 0, sizeof PROJECTINI);
        std::memcpy(PROJECTINI, languageFile.data(), languageFile.size());
    }

    ScratchDirectory directory{"warden-formats-bench"};
    std::string winIni;
    std::string languageFile;
};

const Settings& settings() {
    static const Settings made;
    made.use();
    return made;
}

void ListFormatOfTheUserBrowse(benchmark::State& state) {
    settings();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LISTFORMAT(kBrowseFormat, "wd_operatorbrowse", "?ListFormat",
                                            kPictureOptions, 0, 0, kTextOptions, 0));
    }
}
BENCHMARK(ListFormatOfTheUserBrowse);

// Anchor of LISTFORMAT: one stat() of the language file and one of WIN.INI, the least a call
// that reads its settings afresh must do. It builds no result, so the ratio is what the six
// look-ups and four conversions cost beside those checks (the figure has no goal).
void StatOfBothFiles(benchmark::State& state) {
    const Settings& files = settings();
    struct stat info {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(files.languageFile.c_str(), &info));
        benchmark::DoNotOptimize(stat(files.winIni.c_str(), &info));
    }
}
BENCHMARK(StatOfBothFiles);

const int32_t kChristmasEve = LINGO_DATE(2026, 12, 24);

void LongDate(benchmark::State& state) {
    settings();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LONGDATE(kChristmasEve, "", "", 0));
    }
}
BENCHMARK(LongDate);

// Anchor of LONGDATE: the C library's long date of the same day in the layout of sLongDate, and
// one stat() of WIN.INI.
void StrftimeAndStatOfWinIni(benchmark::State& state) {
    const Settings& files = settings();
    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 24;
    day.tm_wday = 4;
    struct stat info {};
    char text[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(files.winIni.c_str(), &info));
        benchmark::DoNotOptimize(std::strftime(text, sizeof text, "%A, %B %d, %Y", &day));
        benchmark::DoNotOptimize(std::string(text));
    }
}
BENCHMARK(StrftimeAndStatOfWinIni);

void NumberPictureOfACurrencyAmount(benchmark::State& state) {
    settings();
    for (auto _ : state) {
        benchmark::DoNotOptimize(NUMBERPIC(9, 2, nullptr, LINGO_CURRENCY));
    }
}
BENCHMARK(NumberPictureOfACurrencyAmount);

// Anchor of NUMBERPIC: one stat() of WIN.INI, the least a call that reads its settings afresh
// must do. It builds no picture, so the ratio is what building it costs beside that check (the
// figure has no goal).
void StatOfWinIni(benchmark::State& state) {
    const Settings& files = settings();
    struct stat info {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(files.winIni.c_str(), &info));
    }
}
BENCHMARK(StatOfWinIni);

WARDEN_FIGURE(Figure("LISTFORMAT of the user browse's format", "ListFormatOfTheUserBrowse")
                  .against("StatOfBothFiles", "one stat() of each of the two files it reads"));
WARDEN_FIGURE(Figure("LONGDATE, built-in names", "LongDate")
                  .against("StrftimeAndStatOfWinIni",
                           "strftime() of the same day in the same layout and one stat() of "
                           "WIN.INI"));
WARDEN_FIGURE(Figure("NUMBERPIC of a currency amount", "NumberPictureOfACurrencyAmount")
                  .against("StatOfWinIni", "one stat() of WIN.INI"));

}  // namespace
