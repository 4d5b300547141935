#include "Protocol/InstrCtrl/InstrCtrl.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/PortBase.h"

#include <wx/string.h>

#include <array>

namespace Ostrel::Protocol::InstrCtrl
{
using namespace Druvo::Protocol::InstrCtrl;

namespace
{
// Requests are encoded into one buffer shared by every client: the largest message of the family
// (a note-parameter map, 531 bytes) fits, and all run on the GUI thread, one write at a time.
std::array<uint8_t, 1024> g_sendBuffer{};
} // namespace

CInstrCtrl::CInstrCtrl(Druvo::Port::CPortBase* port, IInstrCtrl* listener, Ostrel::Port::ITimerFactory* timers)
    : CInstrCtrlBase(port), CTimeoutHandler(timers), m_listener(listener)
{
    if (m_port)
        m_port->RegisterProtocol(this);
}

CInstrCtrl::~CInstrCtrl()
{
    StopReplyTimer();
    if (m_port)
        m_port->UnregisterProtocol(this);
}

void CInstrCtrl::StrokePlayedEnable(bool enable)
{
    Druvo::Port::CBitStream stream(g_sendBuffer.data(), static_cast<uint32_t>(g_sendBuffer.size() * 8));
    CReqStrokeEnable msg(this);
    msg.m_isEnabled = enable;
    msg.Write(stream);
    m_state = StateEnableSent;
    StartReplyTimer(Ostrel::Port::ReplyTimeoutMs);
    // A failed send is reported by the port (OnPortError) while the enable is awaited.
    Send(stream);
}

void CInstrCtrl::OnPortOpened()
{
    m_state = StateOpen;
}

void CInstrCtrl::OnPortClosed()
{
    m_state = StateClosed;
    if (m_eventTarget)
        wxQueueEvent(m_eventTarget, new CStrokeEvent(CStrokeEvent::KindOne, 1, -1, -1));
}

void CInstrCtrl::OnPortError(const Druvo::Port::SPortResult& result)
{
    if (m_state != StateClosed && m_state != StateEnableSent)
        return;
    if (m_state == StateEnableSent)
    {
        // The error ends the wait: the enable is reported failed once, not again at the time-out.
        StopReplyTimer();
        m_state = StateTimedOut;
    }
    if (m_listener)
        m_listener->OnStrokePlayedEnable(CodePortError, GetErrorText(result.code));
}

void CInstrCtrl::OnAckStrokeEnable(const CAckStrokeEnable& msg)
{
    StopReplyTimer();
    m_state = StateOpen;
    if (!m_listener)
        return;
    if (msg.m_result == 0)
        m_listener->OnStrokePlayedEnable(0, "Success");
    else
        m_listener->OnStrokePlayedEnable(msg.m_result, "StrokePlayedEnable failed");
}

void CInstrCtrl::OnStroke(const CStroke& msg)
{
    CStrokeEvent event(CStrokeEvent::KindOfByte(msg.m_kind), 0, msg.m_numbers[0], msg.m_byte3);
    if (m_eventTarget)
        wxQueueEvent(m_eventTarget, event.Clone());
    if (m_listener)
        m_listener->OnStrokeEvent(event);
}

void CInstrCtrl::OnTimeout()
{
    if (!m_listener)
        return;
    m_state = StateTimedOut;
    m_listener->OnStrokePlayedEnable(CodeTimeout, "Timeout: No reply from synth");
}
} // namespace Ostrel::Protocol::InstrCtrl
