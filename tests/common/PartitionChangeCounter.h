#pragma once

#include "FileManager/ICallback.h"

#include <wx/string.h>

// A file-manager listener that only counts the partition changes it is told of, so that a test can
// wait for a partition to be read again.
class CPartitionChangeCounter : public Ostrel::FileManager::ICallback
{
  public:
    void OnStateAll(int, int, int, const wxString&) override {}
    void OnState(int, int, const wxString&) override {}
    void OnCommandText(int, int, const wxString&) override {}
    bool OnProgress(int, int, const Ostrel::FileManager::SProgressInfo&) override { return false; }
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult&) override {}
    void OnPartitionChanged(int, int, const Ostrel::Protocol::FileTransfer::SPartitionRecord&,
                            const Ostrel::Protocol::FileTransfer::CFileMap&, const wxString&, bool) override
    {
        ++m_changes;
    }
    void OnFileChanged(int, const Ostrel::Protocol::FileTransfer::CFile&) override {}
    int m_changes = 0;
};
