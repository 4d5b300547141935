#pragma once

#include "Model/Stroke/PlayCursor.h"
#include "Views/StrokePlayer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

// Stands between a playing proxy and the waveform graph that shows its play cursor: the audio thread
// only stores each position here (atomically, with the output frame of the block it was reported
// in); the GUI thread hands the graph the position that sounds now (Deliver), which then repaints.
// So the cursor follows the stream, also on a device that takes the frames long before it plays
// them. The graph is changed only on the GUI thread.
class CPlayCursorRelay : public IPlayCursor, public IOutputClock
{
  public:
    // Audio thread.
    void OnBlock(int64_t outputFrame) override;
    void SetPlayPosition(double filePosition, bool playing) override;
    // GUI thread: shows or hides the cursor on the graph and remembers it.
    void ShowPlayCursor(bool show) override;

    // GUI thread. graph: not owned; null for none.
    void SetGraph(IPlayCursor* graph) { m_graph = graph; }
    IPlayCursor* GetGraph() const { return m_graph; }
    bool IsShown() const { return m_isShown; }
    // GUI thread, while no stream calls back: forgets the positions of an earlier playback.
    void Reset();
    // GUI thread: passes the last position reported at or before `heardFrame` (every stored one by
    // default) to the graph; false when there was none new.
    bool Deliver(int64_t heardFrame = std::numeric_limits<int64_t>::max());
    // The last position delivered or, without a clock, stored; -1 before any.
    double GetPosition() const { return m_position.load(); }

  private:
    struct SEntry
    {
        int64_t frame;
        double position;
        bool playing;
    };
    // About 45 s of blocks of 512 frames: a device that takes frames early fills it ahead of time.
    static constexpr size_t Capacity = 4096;

    IPlayCursor* m_graph = nullptr;
    bool m_isShown = false;
    std::atomic<double> m_position{-1.0};
    // Audio thread only: the frame of the block being read.
    int64_t m_blockFrame = 0;
    // Single producer (audio thread), single consumer (GUI thread).
    std::array<SEntry, Capacity> m_entries{};
    std::atomic<size_t> m_head{0}; // next to write
    std::atomic<size_t> m_tail{0}; // next to read
};
