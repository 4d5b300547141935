#include "Views/PlayCursorRelay.h"

void CPlayCursorRelay::SetPlayPosition(double filePosition, bool playing)
{
    m_position.store(filePosition, std::memory_order_relaxed);
    m_isPlaying.store(playing, std::memory_order_relaxed);
    m_isPending.store(true, std::memory_order_release);
}

void CPlayCursorRelay::ShowPlayCursor(bool show)
{
    m_isShown = show;
    if (m_graph)
        m_graph->ShowPlayCursor(show);
}

bool CPlayCursorRelay::Deliver()
{
    if (!m_isPending.exchange(false, std::memory_order_acquire))
        return false;
    if (m_graph)
        m_graph->SetPlayPosition(m_position.load(std::memory_order_relaxed),
                                 m_isPlaying.load(std::memory_order_relaxed));
    return true;
}
