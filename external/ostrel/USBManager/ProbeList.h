#pragma once

#include "USBManager/IProbeDialog.h"

#include <wx/string.h>

#include <vector>

namespace Ostrel::USBManager
{
// One line of the instrument list.
struct SProbeEntry
{
    int portIndex = -1;
    wxString text;
    // The connected instrument: shown bold, selected and scrolled into view.
    bool isCurrent = false;
    // Only a compatible instrument may be chosen; the others are shown in grey.
    bool isCompatible = false;
};

// The instrument list ("Connect Instrument") as the port manager drives it. The manager library
// opens no window: the windows make the list and hand it over. GUI thread.
class IProbeList
{
  public:
    virtual ~IProbeList() = default;
    // Receives the user's choice (not owned).
    virtual void SetListener(IProbeDialog* listener) = 0;
    // Replaces the lines; the list may be shown.
    virtual void SetEntries(const std::vector<SProbeEntry>& entries) = 0;
    // Shows the list modally; returns when it is closed.
    virtual void ShowList() = 0;
    // Closes a shown list without a choice being reported.
    virtual void HideList() = 0;
    virtual bool IsListShown() const = 0;
};
} // namespace Ostrel::USBManager
