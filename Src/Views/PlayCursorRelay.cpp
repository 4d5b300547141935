/*
 * Queues play positions from the audio thread in a lock-free ring, each stamped with the frame
 * OnBlock last gave, until Deliver finds that frame heard. Only the newest due position reaches
 * the graph; older ones are skipped. One slot stays unused, so equal head and tail mean an empty
 * ring.
 */
#include "Views/PlayCursorRelay.h"

void CPlayCursorRelay::OnBlock(int64_t outputFrame)
{
    m_blockFrame = outputFrame;
}

void CPlayCursorRelay::SetPlayPosition(double filePosition, bool playing)
{
    const size_t head = m_head.load(std::memory_order_relaxed);
    const size_t next = (head + 1) % Capacity;
    // A full ring drops the position: the cursor then waits for the next one.
    if (next == m_tail.load(std::memory_order_acquire))
        return;
    m_entries[head] = {m_blockFrame, filePosition, playing};
    m_head.store(next, std::memory_order_release);
}

void CPlayCursorRelay::ShowPlayCursor(bool show)
{
    m_isShown = show;
    if (m_graph)
        m_graph->ShowPlayCursor(show);
}

void CPlayCursorRelay::Reset()
{
    m_tail.store(m_head.load(std::memory_order_acquire), std::memory_order_release);
    m_blockFrame = 0;
}

bool CPlayCursorRelay::Deliver(int64_t heardFrame)
{
    size_t tail = m_tail.load(std::memory_order_relaxed);
    const size_t head = m_head.load(std::memory_order_acquire);
    const SEntry* latest = nullptr;
    // With entries at frames 0, 512 and 1024 and heardFrame 600, the loop passes two, keeps 512
    // and leaves 1024 queued.
    while (tail != head && m_entries[tail].frame <= heardFrame)
    {
        latest = &m_entries[tail];
        tail = (tail + 1) % Capacity;
    }
    if (!latest)
        return false;
    const SEntry entry = *latest;
    m_tail.store(tail, std::memory_order_release);
    m_position.store(entry.position);
    if (m_graph)
        m_graph->SetPlayPosition(entry.position, entry.playing);
    return true;
}
