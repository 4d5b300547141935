/*
 * Makes the run-time type of note events and marks them as command events, so unhandled ones climb
 * through parent windows.
 */
#include "Protocol/MIDIX/MIDIXEvent.h"

wxDEFINE_EVENT(wxEVT_MIDIX_NOTE, Ostrel::Protocol::MIDIX::CMIDIXEvent);

namespace Ostrel::Protocol::MIDIX
{
CMIDIXEvent::CMIDIXEvent(int kind, int value1, int value2)
    : wxEvent(wxID_ANY, wxEVT_MIDIX_NOTE), m_kind(kind), m_value1(value1), m_value2(value2)
{
    m_isCommandEvent = true;
    m_propagationLevel = wxEVENT_PROPAGATE_MAX;
}
} // namespace Ostrel::Protocol::MIDIX
