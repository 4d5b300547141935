#pragma once

#include <wx/string.h>

#include <vector>

namespace Ostrel::USBManager
{
class CProbe;

// Probe results: what a probe learnt of the instrument it opened.
enum EProbeResult : int
{
    ProbeProtocolsKnown = 0,
    ProbeFailed = 1,
    ProbeTimeout = 2,
    ProbeNotMainCpu = 3,
    ProbeAccessDenied = 4,
};

// What a probe reports to the port manager that owns it. GUI thread.
class IProbe
{
public:
    virtual ~IProbe() = default;
    virtual void OnProbeFinished(CProbe* probe, int result) = 0;
    // The probe's instrument went away (the probe waits for the next one).
    virtual void OnProbeClosed(CProbe* probe) = 0;
};

// What the instrument list reports to the port manager. GUI thread.
class IProbeDialog
{
public:
    virtual ~IProbeDialog() = default;
    // The user chose the instrument on that port.
    virtual void OnDeviceChosen(int portIndex) = 0;
    // The user cancelled the list.
    virtual void OnDialogClosed() = 0;
};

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
    virtual void ShowModal() = 0;
    // Closes a shown list without a choice being reported.
    virtual void Hide() = 0;
    virtual bool IsShown() const = 0;
};
} // namespace Ostrel::USBManager
