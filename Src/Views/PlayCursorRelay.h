#pragma once

#include "Model/Stroke/PlayCursor.h"

#include <atomic>

// Stands between a playing proxy and the waveform graph that shows its play cursor: the audio thread
// only stores the position here (atomically); the GUI thread hands it on to the graph (Deliver),
// which then repaints. The graph is changed only on the GUI thread.
class CPlayCursorRelay : public IPlayCursor
{
public:
    // Audio thread.
    void SetPlayPosition(double filePosition, bool playing) override;
    // GUI thread: shows or hides the cursor on the graph and remembers it.
    void ShowPlayCursor(bool show) override;

    // GUI thread. graph: not owned; null for none.
    void SetGraph(IPlayCursor* graph) { m_graph = graph; }
    IPlayCursor* GetGraph() const { return m_graph; }
    bool IsShown() const { return m_isShown; }
    // GUI thread: passes a position stored since the last call to the graph; false when none was.
    bool Deliver();
    // The last position stored; -1 before any.
    double GetPosition() const { return m_position.load(); }

private:
    IPlayCursor* m_graph = nullptr;
    bool m_isShown = false;
    std::atomic<double> m_position{-1.0};
    std::atomic<bool> m_isPlaying{false};
    std::atomic<bool> m_isPending{false};
};
