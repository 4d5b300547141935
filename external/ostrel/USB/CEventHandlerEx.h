#pragma once

#include <wx/event.h>

namespace Ostrel
{
// An event handler with a posting target and a chain of listeners. Events this handler posts go
// to the pending queue of its target (itself when it has none); handlers pushed on it form a
// chain through the toolkit's next-handler links, so one posting is offered to the last pushed
// handler first, then to each earlier one, and finally to the original target.
// GUI thread only, but for PostToChain, which any thread may call.
class CEventHandlerEx : public wxEvtHandler
{
  public:
    // target: where posted events go (not owned; nullptr: this handler).
    explicit CEventHandlerEx(int eventId, wxEvtHandler* target = nullptr);
    ~CEventHandlerEx() override;
    CEventHandlerEx(const CEventHandlerEx&) = delete;
    CEventHandlerEx& operator=(const CEventHandlerEx&) = delete;

    // Puts handler (not owned) at the head of the chain: it becomes the target, and the former
    // target (or this handler) its next handler.
    void PushHandler(wxEvtHandler* handler);
    // Unlinks handler from the chain (its neighbours joined; the target moves on when it was the
    // target) and clears its links. Returns whether it was in the chain.
    bool RemoveHandler(wxEvtHandler* handler);
    // Gives event (owned from here on) this handler's event id and queues it at the target.
    void PostToChain(wxEvent* event);

    int GetEventId() const { return m_eventId; }
    wxEvtHandler* GetTarget() const { return m_target; }
    void SetTarget(wxEvtHandler* target) { m_target = target; }

  private:
    wxEvtHandler* Head() { return m_target ? m_target : this; }

    int m_eventId;
    wxEvtHandler* m_target;
};
} // namespace Ostrel
