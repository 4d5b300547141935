/*
 * A queued job that holds its own copy of the new name, which Start sends to the instrument and
 * Complete then writes to the cached item.
 */
#pragma once

#include "FileManager/Queue/Entry.h"

#include <wx/string.h>

namespace Ostrel::FileManager::Queue
{
// Gives one file a new name.
class CRename : public CEntry
{
  public:
    CRename(const SFileLocation& location, const wxString& name) : CEntry(KindRename, location), m_name(name) {}
    const wxString& GetName() const { return m_name; }
    void Start(IJobHost& host) override;
    void Complete(IJobHost& host, SPartitionCache& cache) override;

  private:
    wxString m_name;
};
} // namespace Ostrel::FileManager::Queue
