#pragma once

#include "FileManager/Queue/DependencyJob.h"

namespace Ostrel::FileManager::Queue
{
// Reads the dependency list of one file.
class CGetDependency : public CDependencyJob
{
  public:
    explicit CGetDependency(const SFileLocation& location) : CDependencyJob(KindGetDependency, location, {}) {}
    void Start(IJobHost& host) override;
};
} // namespace Ostrel::FileManager::Queue
