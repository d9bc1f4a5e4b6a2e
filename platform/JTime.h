#pragma once

// A local date and time with millisecond field.
class JTime {
public:
    JTime();
    JTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);

    static JTime CurrentLocalDateTime();

    // Seconds since the epoch of this local time; compared by differences.
    int toTime_t() const;

    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    int second() const { return m_second; }
    int millisecond() const { return m_millisecond; }

private:
    int m_year, m_month, m_day, m_hour, m_minute, m_second, m_millisecond;
};
