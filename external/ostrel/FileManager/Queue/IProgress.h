#pragma once

namespace Ostrel::FileManager::Queue
{
class CEntry;

// Told about every job that enters or leaves a job list.
class IProgress
{
  public:
    virtual ~IProgress() = default;
    virtual void Reset() = 0;
    virtual void Add(const CEntry& job) = 0;
    // alsoTotal: the job leaves the list's total as well (it will never run).
    virtual void Remove(const CEntry& job, bool alsoTotal) = 0;
};
} // namespace Ostrel::FileManager::Queue
