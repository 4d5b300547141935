#pragma once

#include <wx/string.h>
#include <wx/weakref.h>

#include <vector>

class CTopPanel;
class wxEvtHandler;
class wxWindow;

// The state that every page's top panel shows and shares: one record per main view. GUI thread only.
struct STopPanelState
{
    // The "Download" check box, used by "Generate And Download".
    bool download = true;
    // True while the main window has an audio stream.
    bool audioReady = false;
    // The output level shown by the volume sliders (linear, 0..1).
    float level = 0.8f;
    // Every top panel; a panel destroyed with its page drops out by itself.
    std::vector<wxWeakRef<wxWindow>> topPanels;
    // The owner, which receives the level events (not owned).
    wxEvtHandler* eventTarget = nullptr;
    // The instrument size text shown on every top panel.
    wxString sizeText = "-- KB";

    // Every top panel shows the state again.
    void RefreshPanels() const;
    // Stores the level, updates every panel and, with `notify`, sends the target a wxEVT_AUDIO_LEVEL
    // command event (id 0) whose int is the level in percent, processed at once.
    void SetLevel(float newLevel, bool notify);
    wxString GetInstrumentSizeText() const { return sizeText; }
    // The level in whole percent, rounded so that a slider position comes back unchanged.
    static int ToPercent(float level);
};
