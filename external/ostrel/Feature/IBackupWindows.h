#pragma once

class wxString;

namespace Ostrel::FileManager
{
class ICommandEx;
}

namespace Ostrel::Feature
{
// The windows a backup restore opens, so that the restore itself opens none: the program gives
// the dialogs of the GUI library, tests give fakes. GUI thread; ConfirmContents is modal.
class IBackupWindows
{
  public:
    virtual ~IBackupWindows() = default;
    // Shows what the extracted archive in workFolder holds and asks whether to restore it; true
    // for "Restore". command: the instrument manager's, for the partitions' descriptions.
    virtual bool ConfirmContents(const wxString& archivePath, const wxString& workFolder,
                                 Ostrel::FileManager::ICommandEx& command) = 0;
    // A busy cursor while the archive is extracted.
    virtual void SetBusy(bool isBusy) = 0;
};
} // namespace Ostrel::Feature
