/*
 * Keeps a local date and time as separate fields, filled from the system clock or by the caller
 * without a range check, and turns them into epoch seconds through mktime, which drops the
 * milliseconds.
 */
#include "JTime.h"

#include <sys/time.h>
#include <time.h>

JTime::JTime() : JTime(1970, 1, 1, 0, 0, 0, 0) {}

JTime::JTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
    : m_year(year),
      m_month(month),
      m_day(day),
      m_hour(hour),
      m_minute(minute),
      m_second(second),
      m_millisecond(millisecond) {}

JTime JTime::CurrentLocalDateTime() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    time_t now = tv.tv_sec;
    tm local;
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, so tm_year 125 with tm_mon 0 becomes 2025 and
    // 1.
    return JTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                 local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

int JTime::toTime_t() const {
    tm local{};
    local.tm_year = m_year - 1900;
    local.tm_mon = m_month - 1;
    local.tm_mday = m_day;
    local.tm_hour = m_hour;
    local.tm_min = m_minute;
    local.tm_sec = m_second;
    // Lets mktime work out whether daylight saving applies on that date.
    local.tm_isdst = -1;
    // Seconds fit in 32 bits for the years a record can carry; callers compare differences.
    return static_cast<int>(static_cast<unsigned int>(mktime(&local)));
}
