// Day numbers of the Gregorian calendar and the local clock; see calendar.h. The conversions
// count days from a proleptic civil epoch (the "days from civil" method) and shift them so that
// 28 December 1800 is day 0.
#include "runtime/text/calendar.h"

#include <ctime>

namespace warden::runtime {
namespace {

constexpr int32_t kFirstYear = 1801;
constexpr int32_t kLastYear = 9999;

// Days since 1 March of year 0 (proleptic Gregorian) of a calendar day.
constexpr int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = year / 400;  // years here are never negative
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
}

constexpr int64_t kEpoch = daysFromCivil(1800, 12, 28);

static_assert(daysFromCivil(1801, 1, 1) - kEpoch == kFirstDate);
static_assert(daysFromCivil(9999, 12, 31) - kEpoch == kLastDate);

}  // namespace

bool isLeapYear(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t daysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

int32_t dateNumber(int32_t year, int32_t month, int32_t day) {
    if (year < kFirstYear || year > kLastYear || day < 1 || day > daysInMonth(year, month)) {
        return 0;
    }
    return static_cast<int32_t>(daysFromCivil(year, month, day) - kEpoch);
}

std::optional<CalendarDate> calendarDate(int32_t date) {
    if (date < kFirstDate || date > kLastDate) {
        return std::nullopt;
    }
    const int64_t days = date + kEpoch;
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return CalendarDate{static_cast<int32_t>(year), static_cast<int32_t>(month),
                        static_cast<int32_t>(day)};
}

int32_t today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return dateNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int32_t clockTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    if (localtime_r(&now.tv_sec, &local) == nullptr) {
        return 0;
    }
    // A leap second (tm_sec 60) stays within the day.
    const int32_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + (local.tm_sec % 60);
    return seconds * 100 + static_cast<int32_t>(now.tv_nsec / 10'000'000);
}

}  // namespace warden::runtime
