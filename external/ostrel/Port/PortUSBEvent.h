#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>

// Events a USB port posts to its owner (the port manager). Their types come from the toolkit's
// counter at start-up; they are never stored or sent.

namespace Ostrel::Port
{
class CPortUSBEvent : public wxEvent
{
  public:
    CPortUSBEvent(wxEventType type = wxEVT_NULL, int id = 0, const wxString& text = wxString())
        : wxEvent(id, type), m_text(text.Clone())
    {
    }
    CPortUSBEvent(const CPortUSBEvent& other) : wxEvent(other), m_text(other.m_text.Clone()) {}
    wxEvent* Clone() const override { return new CPortUSBEvent(*this); }

    const wxString& GetText() const { return m_text; }

  private:
    wxString m_text;
};

// Adds the port index of the device that another program holds (-1: not known).
class CPortUSBEventEx : public CPortUSBEvent
{
  public:
    CPortUSBEventEx(wxEventType type = wxEVT_NULL, int id = 0, const wxString& text = wxString(),
                    int32_t portIndex = -1)
        : CPortUSBEvent(type, id, text), m_portIndex(portIndex)
    {
    }
    wxEvent* Clone() const override { return new CPortUSBEventEx(*this); }

    int32_t GetPortIndex() const { return m_portIndex; }

  private:
    int32_t m_portIndex;
};

wxDECLARE_EVENT(wxEVT_PORT_USB_ERROR, CPortUSBEvent);           // text: the error's text
wxDECLARE_EVENT(wxEVT_PORT_USB_CLOSED, CPortUSBEvent);          // the instrument was removed
wxDECLARE_EVENT(wxEVT_PORT_USB_OPENED, CPortUSBEvent);          // text: the device's product text
wxDECLARE_EVENT(wxEVT_PORT_USB_ACCESS_DENIED, CPortUSBEventEx); // held elsewhere, nothing else to open
} // namespace Ostrel::Port
