/*
 * Estimates how much memory the process can still take, as the smaller of what the system reports
 * and what its control group leaves. Each helper returns -1 for unknown or unlimited, which the
 * final step must tell apart from a true 0.
 */
#include "Model/Stroke/detail/AvailableMemory.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// "MemAvailable:   123456 kB" from /proc/meminfo; -1 without it.
int64_t SystemAvailable()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    int64_t kilobytes = 0;
    std::string unit;
    while (in >> key >> kilobytes >> unit)
        if (key == "MemAvailable:")
            return kilobytes * 1024;
    return -1;
}

int64_t ReadNumber(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    // The control group files write the word max where no limit is set.
    if (!(in >> text) || text == "max")
        return -1;
    try
    {
        return std::stoll(text);
    }
    catch (...)
    {
        return -1;
    }
}

// What the control group (version 2) of the process may still take: its limit less its use; -1
// without a limit.
int64_t GroupAvailable()
{
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("0::", 0) != 0)
            continue;
        // Dropping the three characters of "0::" keeps the leading slash, so "0::/a" gives
        // /sys/fs/cgroup/a.
        const std::string folder = "/sys/fs/cgroup" + line.substr(3);
        const int64_t limit = ReadNumber(folder + "/memory.max");
        const int64_t used = ReadNumber(folder + "/memory.current");
        if (limit < 0 || used < 0)
            return -1;
        // Use above the limit counts as 0, because a negative result would read as no limit.
        return std::max<int64_t>(0, limit - used);
    }
    return -1;
}
} // namespace

int64_t AvailableMemoryBytes()
{
    const int64_t system = SystemAvailable();
    const int64_t group = GroupAvailable();
    if (system < 0)
        return group;
    return group < 0 ? system : std::min(system, group);
}
