#include "Protocol/UI/UIProtocol.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/PortBase.h"

#include <wx/string.h>

namespace Ostrel::Protocol::UI
{
using namespace Druvo::Protocol::UI;

CUIProtocol::CUIProtocol(Druvo::Port::CPortBase* port, IUIFinish* listener, Ostrel::Port::ITimerFactory* timers)
    : CUIBase(port), CTimeoutHandler(timers), m_listener(listener), m_sendBuffer(SendBufferBytes, 0)
{
    if (m_port)
        m_port->RegisterProtocol(this);
}

CUIProtocol::~CUIProtocol()
{
    StopReplyTimer();
    if (m_port)
        m_port->UnregisterProtocol(this);
}

int CUIProtocol::SendRequest(Druvo::Port::CMsgBase& msg, EState state)
{
    if (m_state != StateIdle)
        return ResultNotIdle;
    Druvo::Port::CBitStream stream(m_sendBuffer.data(), static_cast<uint32_t>(m_sendBuffer.size() * 8));
    msg.Write(stream);
    m_state = state;
    m_isReplyAwaited = true;
    StartReplyTimer(Ostrel::Port::ReplyTimeoutMs);
    // A failed send is reported by the port; the request then ends in the time-out.
    Send(stream);
    return ResultSent;
}

int CUIProtocol::ReqBegin()
{
    CReqBegin msg(this);
    return SendRequest(msg, StateBegin);
}

int CUIProtocol::ReqEnd()
{
    CReqEnd msg(this);
    return SendRequest(msg, StateEnd);
}

int CUIProtocol::QryInfo()
{
    CQryInfo msg(this);
    return SendRequest(msg, StateInfo);
}

int CUIProtocol::SendProgress(int value)
{
    if (m_state != StateIdle)
        return ResultNotIdle;
    if (m_elementCount < 1)
        return ResultNoElement;
    CReqProgress msg(this);
    msg.m_element = 0;
    msg.m_flag = m_elements[0].mode > 1 ? 1 : 0;
    msg.m_value = static_cast<uint8_t>(value);
    Druvo::Port::CBitStream stream(m_sendBuffer.data(), static_cast<uint32_t>(m_sendBuffer.size() * 8));
    msg.Write(stream);
    Send(stream);
    return ResultSent;
}

int CUIProtocol::SendText(const wxString& text)
{
    if (m_state != StateIdle)
        return ResultNotIdle;
    if (m_elementCount < 1)
        return ResultNoElement;
    CReqText msg(this);
    msg.m_element = 0;
    msg.m_text = text;
    Druvo::Port::CBitStream stream(m_sendBuffer.data(), static_cast<uint32_t>(m_sendBuffer.size() * 8));
    msg.Write(stream);
    Send(stream);
    return ResultSent;
}

void CUIProtocol::OnAckBegin(const CAckBegin& msg)
{
    // A reply out of turn leaves the awaited request and its timer alone.
    if (m_state != StateBegin)
        return;
    StopReplyTimer();
    m_isReplyAwaited = false;
    // A refused begin leaves the display as it was; the client may try again.
    m_state = StateIdle;
    if (m_listener)
        m_listener->OnBeginDone(msg.m_result != 0);
}

void CUIProtocol::OnAckEnd(const CAckEnd& msg)
{
    // A reply out of turn leaves the awaited request and its timer alone.
    if (m_state != StateEnd)
        return;
    StopReplyTimer();
    m_isReplyAwaited = false;
    m_state = msg.m_result == 0 ? StateIdle : StateFailed;
    if (m_listener)
        m_listener->OnEndDone(msg.m_result != 0);
}

void CUIProtocol::OnRpyInfo(const CRpyInfo& msg)
{
    // A reply out of turn leaves the awaited request and its timer alone.
    if (m_state != StateInfo)
        return;
    StopReplyTimer();
    m_isReplyAwaited = false;
    if (msg.m_result != 0)
    {
        if (m_listener)
            m_listener->OnInfoDone(InfoFailed, 0, m_elements);
        return;
    }
    m_elementCount = static_cast<int>(msg.m_count);
    m_elements = msg.m_elements;
    m_state = StateIdle;
    if (m_listener)
        m_listener->OnInfoDone(0, m_elementCount, m_elements);
}

void CUIProtocol::FailPending()
{
    const EState awaited = m_state;
    const bool isReported = m_isReplyAwaited && m_listener;
    m_state = StateFailed;
    m_isReplyAwaited = false;
    if (!isReported)
        return;
    // The display manager's batch waits for this report; without it the batch would never end.
    switch (awaited)
    {
    case StateBegin:
        m_listener->OnBeginDone(true);
        break;
    case StateEnd:
        m_listener->OnEndDone(true);
        break;
    case StateInfo:
        m_listener->OnInfoDone(InfoFailed, 0, m_elements);
        break;
    default:
        break;
    }
}

void CUIProtocol::OnTimeout()
{
    FailPending();
}

void CUIProtocol::OnPortError(const Druvo::Port::SPortResult&)
{
    if (m_state == StateIdle)
        return;
    StopReplyTimer();
    FailPending();
}
} // namespace Ostrel::Protocol::UI
