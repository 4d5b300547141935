#pragma once

#include "USB/Result.h"

#include <cstdint>
#include <vector>
#include <wx/event.h>
#include <wx/string.h>

// Events that the USB layer posts to the GUI thread. The USB threads build them (copying any
// data) and add them to a pending queue; they are handled on the GUI thread in posting order.

namespace Ostrel::USB
{
// Port index of "no port".
inline constexpr uint8_t NoPort = 255;

class CEvent : public wxEvent
{
  public:
    CEvent(wxEventType type = wxEVT_NULL, int id = 0, uint8_t portIndex = NoPort, wxObject* source = nullptr,
           const wxString& text = wxString());
    CEvent(const CEvent& other);
    wxEvent* Clone() const override { return new CEvent(*this); }

    uint8_t GetPortIndex() const { return m_portIndex; }
    void SetPortIndex(uint8_t index) { m_portIndex = index; }
    // The object that posted the event (the factory or a stream), not owned.
    wxObject* GetSource() const { return GetEventObject(); }
    const wxString& GetText() const { return m_text; }
    void SetText(const wxString& text) { m_text = text.Clone(); }

  private:
    uint8_t m_portIndex;
    wxString m_text;
};

class CResultEvent : public CEvent
{
  public:
    CResultEvent(wxEventType type = wxEVT_NULL, int id = 0, uint8_t portIndex = NoPort, wxObject* source = nullptr,
                 SResult result = SResult{});
    wxEvent* Clone() const override { return new CResultEvent(*this); }

    int32_t GetCode() const { return m_result.code; }
    Velloria::Platform::EUsbResult GetCause() const { return m_result.cause; }
    SResult GetResult() const { return m_result; }
    void SetResult(SResult result) { m_result = result; }

  private:
    SResult m_result;
};

class CIOEvent : public CResultEvent
{
  public:
    CIOEvent(wxEventType type = wxEVT_NULL, int id = 0, uint8_t portIndex = NoPort, wxObject* source = nullptr,
             SResult result = SResult{});
    wxEvent* Clone() const override { return new CIOEvent(*this); }

    // The event's own copy of the bytes (empty for a write).
    const std::vector<uint8_t>& GetData() const { return m_data; }
    void SetData(const uint8_t* data, size_t size);
    // Bytes read or written.
    uint32_t GetSize() const { return m_size; }
    void SetSize(uint32_t size) { m_size = size; }
    // The writer's value given with the asynchronous write (0 otherwise).
    intptr_t GetCookie() const { return m_cookie; }
    void SetCookie(intptr_t cookie) { m_cookie = cookie; }
    // Sequence number of the asynchronous write (-1 otherwise).
    int32_t GetSequence() const { return m_sequence; }
    void SetSequence(int32_t sequence) { m_sequence = sequence; }

  private:
    std::vector<uint8_t> m_data;
    uint32_t m_size = 0;
    intptr_t m_cookie = 0;
    int32_t m_sequence = -1;
};

// Posted by the factory.
wxDECLARE_EVENT(wxEVT_USB_DEVICE_ARRIVED, CEvent); // a device got a port slot
wxDECLARE_EVENT(wxEVT_USB_DEVICE_REMOVED, CEvent); // a device disappeared
wxDECLARE_EVENT(wxEVT_USB_DEVICE_BUSY, CEvent);    // a device is open in another program
wxDECLARE_EVENT(wxEVT_USB_DEVICE_FAILURE, CEvent); // any other device failure (text says what)
// Posted by a stream.
wxDECLARE_EVENT(wxEVT_USB_STREAM_RESULT, CResultEvent); // an error of the stream's port
wxDECLARE_EVENT(wxEVT_USB_STREAM_CLOSED, CEvent);       // the stream's device was removed
wxDECLARE_EVENT(wxEVT_USB_STREAM_OPENED, CEvent);       // the stream's port opened
wxDECLARE_EVENT(wxEVT_USB_STREAM_READ, CIOEvent);       // bytes read
wxDECLARE_EVENT(wxEVT_USB_STREAM_INTERRUPT, CIOEvent);  // one 16-byte interrupt record
wxDECLARE_EVENT(wxEVT_USB_STREAM_WRITE, CIOEvent);      // an asynchronous write ended
} // namespace Ostrel::USB
