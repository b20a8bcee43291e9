// Dates and times of the hosted programs, and the clock.
//
// A date is a day number: the days since 28 December 1800, so 1 January 1801 is 4 and the day
// number modulo 7 is the weekday (0 Sunday to 6 Saturday; 5 January 1997 is a Sunday). Dates
// follow the Gregorian calendar from 1 January 1801 (day 4) to 31 December 9999; 0 stands for
// "no date" and every number outside that range is invalid. A time is the number of hundredths of
// a second since midnight, 0 to 8 639 999. Today's date and the time of day are local time.
#pragma once

#include <cstdint>
#include <optional>

namespace warden::runtime {

struct CalendarDate {
    int32_t year = 0;   // 1801 to 9999
    int32_t month = 0;  // 1 to 12
    int32_t day = 0;    // 1 to the length of the month

    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

inline constexpr int32_t kFirstDate = 4;       // 1 January 1801
inline constexpr int32_t kLastDate = 2994626;  // 31 December 9999
inline constexpr int32_t kHundredthsPerDay = 8640000;

// The day number of a calendar day, or 0 when the day does not exist or lies outside the range.
int32_t dateNumber(int32_t year, int32_t month, int32_t day);

// The calendar day of a day number; nullopt when the number is not a valid date.
std::optional<CalendarDate> calendarDate(int32_t date);

// The weekday of a valid date: 0 Sunday to 6 Saturday.
inline constexpr int32_t weekday(int32_t date) {
    return date % 7;
}

// True for a leap year of the Gregorian calendar.
bool isLeapYear(int32_t year);

// The number of days of a month (1 to 12) of a year; 0 for another month number.
int32_t daysInMonth(int32_t year, int32_t month);

// Today's day number (local time).
int32_t today();

// The time of day in hundredths of a second since local midnight.
int32_t clockTime();

}  // namespace warden::runtime
