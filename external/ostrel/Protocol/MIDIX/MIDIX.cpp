#include "Protocol/MIDIX/MIDIX.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/PortBase.h"

#include <array>

namespace Ostrel::Protocol::MIDIX
{
using namespace Druvo::Protocol::MIDIX;

namespace
{
// Requests are encoded into one buffer shared by every client: the largest is a 19-byte frame and
// all run on the GUI thread, one write at a time.
std::array<uint8_t, 128> g_sendBuffer{};
} // namespace

CMIDIX::CMIDIX(Druvo::Port::CPortBase* port, IMIDIX* listener, Ostrel::Port::ITimerFactory* timers)
    : CMIDIXBase(port), CTimeoutHandler(timers), m_listener(listener)
{
    if (m_port)
        m_port->RegisterProtocol(this);
}

CMIDIX::~CMIDIX()
{
    StopReplyTimer();
    if (m_port)
        m_port->UnregisterProtocol(this);
}

void CMIDIX::UpstreamEnable(bool enable)
{
    Druvo::Port::CBitStream stream(g_sendBuffer.data(), static_cast<uint32_t>(g_sendBuffer.size() * 8));
    CReqUpstreamEnable msg(this);
    msg.m_isEnabled = enable;
    msg.Write(stream);
    StartReplyTimer(Ostrel::Port::ReplyTimeoutMs);
    // A failed send is reported by the port; the request then ends in the time-out.
    Send(stream);
}

void CMIDIX::Deliver(CMIDIXEvent& event)
{
    if (m_eventTarget)
        m_eventTarget->ProcessEvent(event);
    if (m_listener)
        m_listener->OnNoteEvent(event);
}

void CMIDIX::OnAckUpstreamEnable(const CAckUpstreamEnable& msg)
{
    StopReplyTimer();
    if (m_eventTarget)
    {
        CMIDIXEvent event(CMIDIXEvent::KindEnableAcknowledged, 0, 0);
        m_eventTarget->ProcessEvent(event);
    }
    if (m_listener)
        m_listener->OnUpstreamEnable(msg.m_result);
}

void CMIDIX::OnNoteOn(const CNoteOn& msg)
{
    CMIDIXEvent event(CMIDIXEvent::KindNoteOn, msg.m_value2, msg.m_value3);
    Deliver(event);
}

void CMIDIX::OnNoteOff(const CNoteOff& msg)
{
    CMIDIXEvent event(CMIDIXEvent::KindNoteOff, msg.m_value2, msg.m_value3);
    Deliver(event);
}

void CMIDIX::OnPortClosed()
{
    CMIDIXEvent event(CMIDIXEvent::KindPortClosed, 0, 0);
    Deliver(event);
}

void CMIDIX::OnTimeout()
{
    if (m_eventTarget)
    {
        CMIDIXEvent event(CMIDIXEvent::KindTimeout, 0, 0);
        m_eventTarget->ProcessEvent(event);
    }
    // The connection manager's batch waits for the enable result; without this report it would
    // never end.
    if (m_listener)
        m_listener->OnUpstreamEnable(UpstreamEnableTimeout);
}
} // namespace Ostrel::Protocol::MIDIX
