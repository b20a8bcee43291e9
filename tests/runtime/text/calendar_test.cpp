// Day numbers, calendar days, weekdays and the clock.
#include "runtime/text/calendar.h"

#include <gtest/gtest.h>

#include <ctime>

namespace warden::runtime {
namespace {

// Checks the conversion between calendar days and day numbers, then the two clock readers. The
// first test walks the days from 1801 to 2199 in order and keeps its own running number and
// weekday, so a slip at a month end shows at the day where it happens. Later tests pin known days,
// refused input and month lengths, and compare today() and clockTime() with the C library's local
// time.
TEST(Calendar, EveryDayFrom1801To2199RoundTrips) {
    int32_t expected = kFirstDate;
    int32_t expectedWeekday = 4;  // 1 January 1801 was a Thursday
    for (int32_t year = 1801; year <= 2199; ++year) {
        for (int32_t month = 1; month <= 12; ++month) {
            for (int32_t day = 1; day <= daysInMonth(year, month); ++day) {
                const int32_t date = dateNumber(year, month, day);
                // ASSERT ends the walk at the first wrong day; a skipped number would otherwise
                // fail again on the days after it.
                ASSERT_EQ(date, expected) << year << "-" << month << "-" << day;
                ASSERT_EQ(calendarDate(date), (CalendarDate{year, month, day})) << date;
                ASSERT_EQ(weekday(date), expectedWeekday) << date;
                ++expected;
                expectedWeekday = (expectedWeekday + 1) % 7;
            }
        }
    }
    // 399 years with 97 leap days make 145,732 days, so the walk ends at 4 + 145,732 = 145,736.
    EXPECT_EQ(dateNumber(2200, 1, 1), expected);
}

TEST(Calendar, KnownDays) {
    EXPECT_EQ(dateNumber(1801, 1, 1), 4);
    EXPECT_EQ(weekday(dateNumber(1997, 1, 5)), 0);  // a Sunday
    EXPECT_EQ(weekday(dateNumber(2024, 7, 4)), 4);  // a Thursday
    EXPECT_EQ(dateNumber(9999, 12, 31), kLastDate);
    EXPECT_EQ(calendarDate(kLastDate), (CalendarDate{9999, 12, 31}));
}

TEST(Calendar, InvalidDays) {
    struct Day {
        int32_t year, month, day;
    };
    // A day that does not exist gives 0, which is below the first valid number, 4. 1900 and 2100
    // have no 29 February because they divide by 100 but not by 400.
    for (const Day d : {Day{1800, 12, 31}, Day{10000, 1, 1}, Day{1900, 2, 29}, Day{2100, 2, 29},
                        Day{2001, 2, 29}, Day{2000, 13, 1}, Day{2000, 0, 1}, Day{2000, 4, 31},
                        Day{2000, 1, 0}, Day{2000, 1, -1}, Day{-5, 1, 1}, Day{2000, 1, 32}}) {
        EXPECT_EQ(dateNumber(d.year, d.month, d.day), 0)
            << d.year << "-" << d.month << "-" << d.day;
    }
    EXPECT_NE(dateNumber(2000, 2, 29), 0);
    EXPECT_NE(dateNumber(1804, 2, 29), 0);
    for (const int32_t date : {0, 1, 3, -1, kLastDate + 1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(calendarDate(date), std::nullopt) << date;
    }
}

TEST(Calendar, MonthLengths) {
    EXPECT_EQ(daysInMonth(2023, 2), 28);
    EXPECT_EQ(daysInMonth(2024, 2), 29);
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_EQ(daysInMonth(2000, 12), 31);
    EXPECT_EQ(daysInMonth(2000, 13), 0);
}

TEST(Calendar, TodayIsTheLocalDate) {
    const auto localDate = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return dateNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    };
    // Reading the local date on both sides of today() keeps the test valid when midnight falls
    // between the calls.
    const int32_t before = localDate();
    const int32_t date = today();
    const int32_t after = localDate();
    EXPECT_TRUE(date == before || date == after);
}

TEST(Calendar, ClockIsTheLocalTimeOfDay) {
    const auto localSeconds = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    };
    const int before = localSeconds();
    const int32_t time = clockTime();
    const int after = localSeconds();
    ASSERT_GE(time, 0);
    ASSERT_LT(time, kHundredthsPerDay);
    // Dividing by 100 drops the hundredths, so the bounds compare whole seconds.
    if (before <= after) {  // not across midnight
        EXPECT_GE(time / 100, before);
        EXPECT_LE(time / 100, after);
    }
}

}  // namespace
}  // namespace warden::runtime
