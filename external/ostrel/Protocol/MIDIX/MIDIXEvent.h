#pragma once

#include <wx/event.h>

namespace Ostrel::Protocol::MIDIX
{
// What the note-event client reports: a note played or released on the instrument, or news of the
// client itself. GUI thread.
//
// A command event as the windows see it (it says so and propagates to parent windows), built on
// wxEvent because the toolkit keeps wxCommandEvent in its GUI library, which protocol code does
// not link.
class CMIDIXEvent : public wxEvent
{
  public:
    enum EKind : int
    {
        KindNoteOn = 0,
        KindNoteOff = 1,
        KindPortClosed = 2,
        KindEnableAcknowledged = 3,
        KindTimeout = 4,
    };

    CMIDIXEvent(int kind = KindNoteOn, int value1 = 0, int value2 = 0);
    wxEvent* Clone() const override { return new CMIDIXEvent(*this); }

    int GetKind() const { return m_kind; }
    // Of a note: the note number.
    int GetValue1() const { return m_value1; }
    // Of a note: the third number of the note message.
    int GetValue2() const { return m_value2; }

  private:
    int m_kind;
    int m_value1;
    int m_value2;
};
} // namespace Ostrel::Protocol::MIDIX

// Its own type, made at start-up from the toolkit's counter; never stored or sent.
wxDECLARE_EVENT(wxEVT_MIDIX_NOTE, Ostrel::Protocol::MIDIX::CMIDIXEvent);
