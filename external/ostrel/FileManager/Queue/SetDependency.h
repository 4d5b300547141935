#pragma once

#include "FileManager/Queue/DependencyJob.h"

namespace Ostrel::FileManager::Queue
{
// Writes the dependency list of one file.
class CSetDependency : public CDependencyJob
{
  public:
    CSetDependency(const SFileLocation& location, const std::vector<SDependency>& list)
        : CDependencyJob(KindSetDependency, location, list)
    {
    }
    void Start(IJobHost& host) override;
};
} // namespace Ostrel::FileManager::Queue
