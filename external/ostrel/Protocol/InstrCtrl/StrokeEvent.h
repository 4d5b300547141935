#pragma once

#include <wx/event.h>

#include <cstdint>

namespace Ostrel::Protocol::InstrCtrl
{
// A stroke (sample) the instrument played, as the instrument-control client reports it. GUI thread.
//
// A command event as the windows see it (it says so and propagates to parent windows), built on
// wxEvent because the toolkit keeps wxCommandEvent in its GUI library, which protocol code does
// not link.
class CStrokeEvent : public wxEvent
{
  public:
    enum EKind : int
    {
        KindZero = 0,  // the stroke's kind byte was 0
        KindOne = 1,   // the kind byte was 1 (also the kind of the port-closed event)
        KindOther = 2, // any other kind byte
    };

    CStrokeEvent(int kind = KindZero, int isPortClosed = 0, int value1 = 0, int value2 = 0);
    wxEvent* Clone() const override { return new CStrokeEvent(*this); }

    int GetKind() const { return m_kind; }
    // 1 only in the event sent when the port closes (values -1 then).
    int GetPortClosed() const { return m_isPortClosed; }
    // The stroke's first number.
    int GetValue1() const { return m_value1; }
    // The stroke's third byte.
    int GetValue2() const { return m_value2; }

    // The event kind of a stroke's kind byte.
    static int KindOfByte(uint8_t kindByte)
    {
        return kindByte <= 1 ? static_cast<int>(kindByte) : static_cast<int>(KindOther);
    }

  private:
    int m_kind;
    int m_isPortClosed;
    int m_value1;
    int m_value2;
};
} // namespace Ostrel::Protocol::InstrCtrl

// Its own type, made at start-up from the toolkit's counter; never stored or sent.
wxDECLARE_EVENT(wxEVT_INSTR_STROKE, Ostrel::Protocol::InstrCtrl::CStrokeEvent);
