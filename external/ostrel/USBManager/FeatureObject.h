#pragma once

#include "FileManager/FileLocation.h"
#include "FileManager/ICallback.h"

#include <utility>
#include <vector>

#include <wx/string.h>

namespace Ostrel::FileManager
{
struct SProgressInfo;
}

namespace Ostrel::USBManager
{
class IFeatureObject;

// A backup archive's frame: where it goes, how it is named and which partitions it holds
// ({partition index, whole-partition flag 0 or 1}).
struct SBackupInfo
{
    wxString m_dataFolder;
    wxString m_backupExtension;
    wxString m_backupName;
    wxString m_defaultArchiveName;
    std::vector<std::pair<int, int>> m_partitions;
};
} // namespace Ostrel::USBManager

namespace Ostrel::Feature
{
// What a running feature reports to its handler; each call names the reporting feature first.
// GUI thread.
class IFeature
{
public:
    virtual ~IFeature() = default;
    virtual void FeatureStarted(Ostrel::USBManager::IFeatureObject* feature) = 0;
    virtual void FeatureEnded(Ostrel::USBManager::IFeatureObject* feature) = 0;
    virtual void SetStatusText(Ostrel::USBManager::IFeatureObject* feature, const wxString& text) = 0;
    virtual void ShowMessage(Ostrel::USBManager::IFeatureObject* feature, const wxString& message,
                             const wxString& caption) = 0;
    // 1 when the user cancelled, else 0.
    virtual int Progress(Ostrel::USBManager::IFeatureObject* feature, const Ostrel::FileManager::SProgressInfo& progress) = 0;
    virtual void EnableCancel(Ostrel::USBManager::IFeatureObject* feature, bool isEnabled) = 0;
    virtual void FilesChanged(Ostrel::USBManager::IFeatureObject* feature,
                              const Ostrel::FileManager::CFileLocations& locations) = 0;
};
} // namespace Ostrel::Feature

namespace Ostrel::USBManager
{
// What the instrument manager asks of a feature object: while it runs it receives the file
// manager's reports instead of the windows, and hears of the batches run for it. GUI thread.
class IFeatureObject : public Ostrel::FileManager::ICallback
{
public:
    // A batch starts while the feature runs.
    virtual void OnResyncStarted() = 0;
    // A batch ended with nothing pending while the feature runs.
    virtual void OnUSBManagerReady() = 0;
    // An entry of a batch failed.
    virtual void OnFeatureError(const wxString& status, const wxString& title, const wxString& message) = 0;
    // The instrument went away while the feature ran.
    virtual void OnDisconnected() = 0;
    // The backup feature restores the archive; others answer 4.
    [[nodiscard]] virtual int Restore(const wxString& path) = 0;
    // The bundle feature installs the bundle at the location; others answer 4.
    [[nodiscard]] virtual int Download(const wxString& path, const Ostrel::FileManager::SFileLocation& location) = 0;
};
} // namespace Ostrel::USBManager
