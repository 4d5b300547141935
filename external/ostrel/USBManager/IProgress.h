#pragma once

#include "FileManager/FileLocation.h"

class wxString;

namespace Ostrel::USBManager
{
// Progress of a command or feature as the windows see it; the windows read the percent.
struct SProgress
{
    double m_percent = 0.0;         // overall, 0 to 100
    double m_rate = 0.0;            // transfer rate in KB/s
    bool m_isEstimateValid = false; // m_remainingSeconds holds an estimate
    double m_remainingSeconds = 0.0;
};

// Progress listener of the instrument manager (the main window, the global progress panel). GUI
// thread, in this slot order.
class IProgress
{
  public:
    virtual ~IProgress() = default;
    virtual void SetText(const wxString& text) = 0;
    virtual void ShowError(const wxString& message, const wxString& title) = 0;
    // A cancellable operation starts (true) or ends (false).
    virtual void EnableCancel(bool isEnabled) = 0;
    // A feature changed these files.
    virtual void OnFilesChanged(const Ostrel::FileManager::CFileLocations& locations) = 0;
    // Answers true when the user asked to cancel.
    virtual bool Update(SProgress& progress) = 0;
};
} // namespace Ostrel::USBManager
