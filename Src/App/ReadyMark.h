#pragma once

#include <wx/app.h>
#include <wx/event.h>

#include <cstdlib>
#include <unistd.h>

// Tells a harness that starts the program (the start-up benchmark) when the main window became
// usable: a window of it has been painted and then the event loop ran out of work (an idle event
// with no pending events). Active only when the environment variable VELLORIA_READY_FD names an
// open file descriptor: the line "ready" is written to it once and it is closed. Header-only, so
// that the benchmark's bare window marks the same moment in the same way. GUI thread only.
class CReadyMark : public wxEventFilter
{
  public:
    static constexpr const char* Variable = "VELLORIA_READY_FD";

    CReadyMark() = default;
    CReadyMark(const CReadyMark&) = delete;
    CReadyMark& operator=(const CReadyMark&) = delete;
    ~CReadyMark() override { Stop(); }

    // Watches the events when the variable is set; otherwise nothing happens.
    void StartFromEnvironment()
    {
        const char* value = std::getenv(Variable);
        if (!value || !*value)
            return;
        char* end = nullptr;
        const long fd = std::strtol(value, &end, 10);
        if (*end != '\0' || fd < 0)
            return;
        m_fd = static_cast<int>(fd);
        wxEvtHandler::AddFilter(this);
        m_isWatching = true;
    }

    void Stop()
    {
        if (m_isWatching)
            wxEvtHandler::RemoveFilter(this);
        m_isWatching = false;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int FilterEvent(wxEvent& event) override
    {
        if (m_fd < 0)
            return Event_Skip;
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_PAINT)
            m_isPainted = true;
        else if (type == wxEVT_IDLE && m_isPainted && wxTheApp && !wxTheApp->HasPendingEvents())
        {
            static const char line[] = "ready\n";
            [[maybe_unused]] const ssize_t written = ::write(m_fd, line, sizeof(line) - 1);
            ::close(m_fd);
            m_fd = -1;
        }
        return Event_Skip;
    }

  private:
    int m_fd = -1;
    bool m_isWatching = false;
    bool m_isPainted = false;
};
