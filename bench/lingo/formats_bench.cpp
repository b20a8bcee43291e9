// The formatting operations against the least work an implementation that reads its settings
// afresh at every call must do (no goals are set for them; the figures show their cost):
// - LISTFORMAT of the user browse's list format (six headings looked up in the language file,
//   four pictures converted after WIN.INI), against one stat() of each of the two files;
// - LONGDATE of a day with the built-in names, against the C library's long date of the same
//   day in the same layout (strftime) and one stat() of WIN.INI;
// - NUMBERPIC of a currency amount, against one stat() of WIN.INI.
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/support/figures.h"
#include "bench/support/scratch_directory.h"
#include "intl/date_display.h"
#include "intl/library.h"
#include "intl/options.h"
#include "intl/picture_conversion.h"
#include "intl/regional_pictures.h"
#include "runtime/text/calendar.h"

namespace {

namespace lingo = warden::lingo;
using warden::bench::Figure;
using warden::bench::ScratchDirectory;

// The user browse's list format, and the options the library passes with it.
constexpr std::string_view kBrowseFormat =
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
        lingo::setProjectIni(languageFile);
    }

    ScratchDirectory directory{"warden-formats-bench"};
    std::string winIni;
    std::string languageFile;
};

const Settings& settings() {
    static const Settings made;
    return made;
}

void ListFormatOfTheUserBrowse(benchmark::State& state) {
    settings();
    const lingo::ListFormatRequest request{.format = kBrowseFormat,
                                           .section = "wd_operatorbrowse",
                                           .keyPrefix = "?ListFormat",
                                           .pictureOptions = kPictureOptions,
                                           .keepHeadings = false,
                                           .textOptions = kTextOptions,
                                           .userCode = 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(lingo::listFormat(request));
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

const int32_t kChristmasEve = warden::runtime::dateNumber(2026, 12, 24);

void LongDate(benchmark::State& state) {
    settings();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lingo::longDate(kChristmasEve, "", "", 0));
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
    const lingo::NumberPictureRequest request{
        .digits = 9, .decimals = 2, .fill = std::nullopt, .options = lingo::option::kCurrency};
    for (auto _ : state) {
        benchmark::DoNotOptimize(lingo::numberPicture(request));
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
