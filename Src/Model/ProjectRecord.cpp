/*
 * Stamps changed records with the time in whole seconds, read through one replaceable clock that
 * all records share.
 */
#include "Model/ProjectRecord.h"

#include <chrono>

namespace
{
int64_t SystemClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Never null, because SetClock() swaps null for the system clock; Now() therefore calls it
// unchecked.
CProjectRecord::ClockFunction g_clock = &SystemClockMs;
} // namespace

void CProjectRecord::SetModified(bool modified)
{
    m_modified = modified;
    if (modified)
        MarkModified();
}

void CProjectRecord::MarkModified()
{
    m_modified = true;
    m_modifyDate = Now();
}

int64_t CProjectRecord::DateFromMilliseconds(int64_t milliseconds)
{
    // Tested before the division, which truncates toward zero: -500 ms would otherwise become
    // second 0, a valid date.
    if (milliseconds < 0)
        return -1;
    const int64_t seconds = milliseconds / 1000;
    // 2147483646999 ms still gives 2147483646; one millisecond more gives -1.
    return seconds > 2147483646 ? -1 : seconds;
}

void CProjectRecord::SetClock(ClockFunction clock)
{
    g_clock = clock ? clock : &SystemClockMs;
}

int64_t CProjectRecord::Now()
{
    return DateFromMilliseconds(g_clock());
}
