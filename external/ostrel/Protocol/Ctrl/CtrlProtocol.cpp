/*
 * Runs the protocol query as a small state machine around a pending flag, a reply timer and one
 * stored reply. QryProtocol sets the flag and starts the timer; then either OnRpyProtocol stores
 * the table or OnTimeout reports failure. Opening or closing the port discards the stored reply,
 * so the version questions answer "unknown" until the next one.
 */
#include "Protocol/Ctrl/CtrlProtocol.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/PortBase.h"

namespace Ostrel::Protocol::Ctrl
{
using Druvo::Protocol::Ctrl::CRpyProtocol;

CCtrlProtocol::CCtrlProtocol(Druvo::Port::CPortBase* port, ICtrlProtocol* listener, Ostrel::Port::ITimerFactory* timers)
    : CCtrlBase(port), CTimeoutHandler(timers), m_listener(listener), m_sendBuffer(SendBufferBytes, 0)
{
    if (m_port)
        m_port->RegisterProtocol(this);
}

CCtrlProtocol::~CCtrlProtocol()
{
    StopReplyTimer();
    if (m_port)
        m_port->UnregisterProtocol(this);
}

int CCtrlProtocol::QryProtocol()
{
    if (m_isQueryPending)
        return 2;
    Druvo::Port::CBitStream stream(m_sendBuffer.data(), static_cast<uint32_t>(m_sendBuffer.size() * 8));
    Druvo::Protocol::Ctrl::CQryProtocol query(this);
    query.Write(stream);
    // Set before sending, because OnRpyProtocol drops a reply that arrives while the flag is
    // false.
    m_isQueryPending = true;
    // A failed send is reported by the port; the query then simply times out.
    Send(stream);
    StartReplyTimer(Ostrel::Port::ReplyTimeoutMs);
    return 0;
}

bool CCtrlProtocol::IsProtocolSupported(int id) const
{
    return m_reply && m_reply->IsPresent(id);
}

int CCtrlProtocol::GetProtocolVersion(int id) const
{
    if (!m_reply || id < 0 || id >= Druvo::Port::ProtocolCount)
        return -1;
    return m_reply->GetVersion(id);
}

void CCtrlProtocol::OnRpyProtocol(const CRpyProtocol& msg)
{
    StopReplyTimer();
    if (!m_isQueryPending)
        return;
    m_isQueryPending = false;
    // Keeps its own copy of the table, as the message is only lent for this call.
    m_reply = std::make_unique<CRpyProtocol>(this);
    m_reply->m_present = msg.m_present;
    m_reply->m_version = msg.m_version;
    m_isReplyAvailable = true;
    // Has to stay the last step, since the listener may delete this object.
    if (m_listener)
        m_listener->OnProtocolReply(0);
}

void CCtrlProtocol::OnTimeout()
{
    if (m_listener)
        m_listener->OnProtocolReply(1);
}

// Also clears a query left pending by a time-out, so QryProtocol can send again.
void CCtrlProtocol::OnPortOpened()
{
    m_reply.reset();
    m_isReplyAvailable = false;
    m_isQueryPending = false;
}

void CCtrlProtocol::OnPortClosed()
{
    m_reply.reset();
    m_isReplyAvailable = false;
}
} // namespace Ostrel::Protocol::Ctrl
