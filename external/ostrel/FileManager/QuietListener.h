#pragma once

#include "FileManager/ICallback.h"

#include <wx/string.h>

namespace Ostrel::FileManager
{
// A file-manager listener (ICallback, or an interface built on it) that lets every report pass by
// and never asks to cancel: a listener derived from it overrides only the reports it hears.
template <class TListener = ICallback> class CQuietListener : public TListener
{
  public:
    void OnStateAll(int, int, int, const wxString&) override {}
    void OnState(int, int, const wxString&) override {}
    void OnCommandText(int, int, const wxString&) override {}
    bool OnProgress(int, int, const SProgressInfo&) override { return false; }
    void OnCommandCompleted(const SCommandResult&) override {}
    void OnPartitionChanged(int, int, const Ostrel::Protocol::FileTransfer::SPartitionRecord&,
                            const Ostrel::Protocol::FileTransfer::CFileMap&, const wxString&, bool) override
    {
    }
    void OnFileChanged(int, const Ostrel::Protocol::FileTransfer::CFile&) override {}
};
} // namespace Ostrel::FileManager
