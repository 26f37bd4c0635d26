/*
 * Checks the time and date texts of the activity log against fixed local times, built by At so
 * that the clock plays no part.
 */
#include <gtest/gtest.h>

#include "runtime/activity_log.h"
#include "support/status_test.h"

namespace {

platform::LocalTime At(int year, int month, int day, int hour, int minute) {
    platform::LocalTime when;
    when.year = year;
    when.month = month;
    when.day = day;
    when.hour = hour;
    when.minute = minute;
    return when;
}

}  // namespace

TEST(ActivityLog, TimeOfDayCountsTwelveHours) {
    struct Case { int hour, minute; const char* text; };
    // The hour after midnight stays 00, not 12, while noon is 12 pm; from 13 on, 12 is subtracted,
    // so 13:05 gives 01:05 pm.
    const Case cases[] = {
        {0, 15, "00:15 am"}, {0, 5, "00:05 am"}, {9, 38, "09:38 am"}, {11, 59, "11:59 am"},
        {12, 30, "12:30 pm"}, {13, 5, "01:05 pm"}, {23, 59, "11:59 pm"},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeOfDay(At(1996, 1, 27, c.hour, c.minute)), c.text);
}

TEST(ActivityLog, DateForms) {
    EXPECT_EQ(ShortDate(At(1996, 1, 27, 0, 0)), "01/27/96");
    EXPECT_EQ(ShortDate(At(2026, 12, 5, 0, 0)), "12/05/26");
    EXPECT_EQ(LongDate(At(1996, 1, 27, 0, 0)), "January 27 1996");
    EXPECT_EQ(LongDate(At(2026, 12, 5, 0, 0)), "December 5 2026");
}
