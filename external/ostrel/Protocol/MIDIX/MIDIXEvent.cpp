#include "Protocol/MIDIX/MIDIXEvent.h"

wxDEFINE_EVENT(wxEVT_MIDIX_NOTE, Ostrel::Protocol::MIDIX::CMIDIXEvent);

namespace Ostrel::Protocol::MIDIX
{
CMIDIXEvent::CMIDIXEvent(int kind, int value1, int value2)
    : wxCommandEvent(wxEVT_MIDIX_NOTE, wxID_ANY), m_kind(kind), m_value1(value1), m_value2(value2)
{
}
} // namespace Ostrel::Protocol::MIDIX
