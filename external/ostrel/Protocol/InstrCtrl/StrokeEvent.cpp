/*
 * Gives stroke events their runtime type and builds them ready to travel up the window hierarchy.
 */
#include "Protocol/InstrCtrl/StrokeEvent.h"

wxDEFINE_EVENT(wxEVT_INSTR_STROKE, Ostrel::Protocol::InstrCtrl::CStrokeEvent);

namespace Ostrel::Protocol::InstrCtrl
{
CStrokeEvent::CStrokeEvent(int kind, int isPortClosed, int value1, int value2)
    : wxEvent(wxID_ANY, wxEVT_INSTR_STROKE), m_kind(kind), m_isPortClosed(isPortClosed), m_value1(value1),
      m_value2(value2)
{
    m_isCommandEvent = true;
    // wxEvent starts with propagation off; without this, parent windows would miss strokes.
    m_propagationLevel = wxEVENT_PROPAGATE_MAX;
}
} // namespace Ostrel::Protocol::InstrCtrl
