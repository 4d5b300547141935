#pragma once

#include "FileManager/FileLocation.h"
#include "FileManager/ICallback.h"
// A feature object reports to its handler.
#include "USBManager/IFeature.h"

#include <wx/string.h>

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
