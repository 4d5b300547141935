#pragma once

#include <wx/string.h>

#include <vector>

class CView;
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
    // Every top panel (not owned), repainted after a change.
    std::vector<wxWindow*> topPanels;
    // The owner, which receives the level events.
    CView* eventTarget = nullptr;
    // The instrument size text shown on every top panel.
    wxString sizeText = "-- KB";

    void RefreshPanels() const;
};
