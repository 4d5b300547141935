/*
 * Keeps a doubly linked chain of handlers whose head is the posting target, and queues events at
 * that head.
 */
#include "USB/CEventHandlerEx.h"

namespace Ostrel
{
CEventHandlerEx::CEventHandlerEx(int eventId, wxEvtHandler* target) : m_eventId(eventId), m_target(target) {}

CEventHandlerEx::~CEventHandlerEx() = default;

void CEventHandlerEx::PushHandler(wxEvtHandler* handler)
{
    // Read before m_target changes; afterwards Head() would return handler, which would then be
    // linked to itself.
    wxEvtHandler* head = Head();
    handler->SetNextHandler(head);
    head->SetPreviousHandler(handler);
    m_target = handler;
}

bool CEventHandlerEx::RemoveHandler(wxEvtHandler* handler)
{
    for (wxEvtHandler* walk = Head(); walk; walk = walk->GetNextHandler())
    {
        if (walk != handler)
            continue;
        wxEvtHandler* previous = handler->GetPreviousHandler();
        wxEvtHandler* next = handler->GetNextHandler();
        if (previous)
            previous->SetNextHandler(next);
        if (next)
            next->SetPreviousHandler(previous);
        // When only this handler is left, the target returns to nullptr, which Head() resolves to
        // this.
        if (m_target == handler)
            m_target = next == this ? nullptr : next;
        handler->SetNextHandler(nullptr);
        handler->SetPreviousHandler(nullptr);
        return true;
    }
    return false;
}

void CEventHandlerEx::PostToChain(wxEvent* event)
{
    event->SetId(m_eventId);
    // Queues the event for later handling instead of processing it in the caller.
    wxQueueEvent(Head(), event);
}
} // namespace Ostrel
