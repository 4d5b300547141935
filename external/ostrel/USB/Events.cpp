/*
 * Defines the USB layer's event types and the constructors that fill an event before it is posted.
 * Each event carries its own text and bytes, because it is handled later, when the sender's buffer
 * may be gone.
 */
#include "USB/Events.h"

#include <cstring>

namespace Ostrel::USB
{
wxDEFINE_EVENT(wxEVT_USB_DEVICE_ARRIVED, CEvent);
wxDEFINE_EVENT(wxEVT_USB_DEVICE_REMOVED, CEvent);
wxDEFINE_EVENT(wxEVT_USB_DEVICE_BUSY, CEvent);
wxDEFINE_EVENT(wxEVT_USB_DEVICE_FAILURE, CEvent);
wxDEFINE_EVENT(wxEVT_USB_STREAM_RESULT, CResultEvent);
wxDEFINE_EVENT(wxEVT_USB_STREAM_CLOSED, CEvent);
wxDEFINE_EVENT(wxEVT_USB_STREAM_OPENED, CEvent);
wxDEFINE_EVENT(wxEVT_USB_STREAM_READ, CIOEvent);
wxDEFINE_EVENT(wxEVT_USB_STREAM_INTERRUPT, CIOEvent);
wxDEFINE_EVENT(wxEVT_USB_STREAM_WRITE, CIOEvent);

CEvent::CEvent(wxEventType type, int id, uint8_t portIndex, wxObject* source, const wxString& text)
    : wxEvent(id, type), m_portIndex(portIndex), m_text(text.Clone())
{
    SetEventObject(source);
}

// Events cross threads through the pending queue: the text is copied deeply.
CEvent::CEvent(const CEvent& other) : wxEvent(other), m_portIndex(other.m_portIndex), m_text(other.m_text.Clone()) {}

CResultEvent::CResultEvent(wxEventType type, int id, uint8_t portIndex, wxObject* source, SResult result)
    : CEvent(type, id, portIndex, source), m_result(result)
{
}

CIOEvent::CIOEvent(wxEventType type, int id, uint8_t portIndex, wxObject* source, SResult result)
    : CResultEvent(type, id, portIndex, source, result)
{
}

// Replaces the bytes; nullptr or size 0 leaves none, even if earlier data was there. m_size is not
// touched, so the sender sets it separately.
void CIOEvent::SetData(const uint8_t* data, size_t size)
{
    if (data && size)
        m_data.assign(data, data + size);
    else
        m_data.clear();
}
} // namespace Ostrel::USB
