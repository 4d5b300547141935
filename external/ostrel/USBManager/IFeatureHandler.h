#pragma once

#include "FileManager/FileLocation.h"

class wxString;

namespace Ostrel::FileManager
{
struct SProgressInfo;
}

namespace Ostrel::USBManager
{
// What the feature handler passes on to the instrument manager. bit: the reporting feature's bit
// of the feature mask. GUI thread.
class IFeatureHandler
{
  public:
    virtual ~IFeatureHandler() = default;
    virtual void FeatureStarted(int bit) = 0;
    virtual void FeatureEnded(int bit) = 0;
    virtual void SetStatusText(const wxString& text) = 0;
    // A feature's message box (the port manager's ShowMessage is another box, hence the name).
    virtual void ShowFeatureMessage(const wxString& message, const wxString& caption) = 0;
    virtual void EnableCancel(bool isEnabled) = 0;
    virtual void FilesChanged(const Ostrel::FileManager::CFileLocations& locations) = 0;
    // True when the user asked to cancel.
    virtual bool Progress(const Ostrel::FileManager::SProgressInfo& progress) = 0;
};
} // namespace Ostrel::USBManager
