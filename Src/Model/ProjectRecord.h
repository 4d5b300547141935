#pragma once

#include <cstdint>

// Head of every project record: an unsaved-change flag and the time of the last change.
// The date is whole seconds since 1970-01-01 UTC; -1 stands for a clock outside the 32-bit range,
// because the project file keeps dates as 32-bit values.
class CProjectRecord
{
  public:
    CProjectRecord() = default;
    CProjectRecord(const CProjectRecord&) = default;
    CProjectRecord& operator=(const CProjectRecord&) = default;
    virtual ~CProjectRecord() = default;

    bool IsModifiedFlag() const { return m_modified; }
    int64_t GetModifyDate() const { return m_modifyDate; }

    // Stores the flag; stamps the record only when the flag is true.
    void SetModified(bool modified);
    // Sets the flag and the date to now.
    void MarkModified();
    // Used by the file reader: the date travels through the file unchanged.
    void SetModifyDate(int64_t date) { m_modifyDate = date; }
    void ClearModifiedFlag() { m_modified = false; }

    // The stored date for a clock value in milliseconds since 1970: -1 outside 0 .. 2147483646 s.
    static int64_t DateFromMilliseconds(int64_t milliseconds);
    // Clock used for stamping (milliseconds since 1970 UTC); null restores the system clock.
    using ClockFunction = int64_t (*)();
    static void SetClock(ClockFunction clock);
    static int64_t Now();

    bool m_modified = false;
    int64_t m_modifyDate = 0;
};
