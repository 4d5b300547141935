/*
 * Keeps the table that maps protocol ids to protocol objects and passes port news to its entries.
 * The constructor puts the dummy in every entry, and removing a protocol puts it back, so the
 * Notify loops can call through the table without null checks. The port has to outlive its
 * protocols, since a protocol's destructor calls ForgetProtocol on it.
 */
#include "druvo/Port/PortBase.h"

#include "druvo/Port/ProtocolBase.h"

#include <wx/string.h>

namespace Druvo::Port
{
CPortBase::CPortBase()
{
    m_protocols.fill(&CProtocolDummy::Instance());
}

CPortBase::~CPortBase() = default;

int CPortBase::RegisterProtocol(CProtocolBase* protocol)
{
    // A null protocol becomes id -1 and fails the same range check as a bad id.
    const int id = protocol ? protocol->GetProtocolId() : -1;
    if (id < 0 || id >= ProtocolCount)
        return -1;
    // A protocol already at this id is replaced without being told.
    m_protocols[id] = protocol;
    return id;
}

void CPortBase::UnregisterProtocol(CProtocolBase* protocol)
{
    ForgetProtocol(protocol);
}

void CPortBase::ForgetProtocol(const CProtocolBase* protocol)
{
    // By address, not by id: a protocol being destroyed can no longer name its id.
    for (CProtocolBase*& entry : m_protocols)
        if (protocol && entry == protocol)
            entry = &CProtocolDummy::Instance();
}

bool CPortBase::IsRegistered(const CProtocolBase* protocol) const
{
    if (!protocol)
        return false;
    for (const CProtocolBase* entry : m_protocols)
        if (entry == protocol)
            return true;
    return false;
}

CProtocolBase* CPortBase::GetProtocol(int id) const
{
    return (id >= 0 && id < ProtocolCount) ? m_protocols[id] : nullptr;
}

// Entries are read afresh for each id: a protocol may unregister itself, or another, while told.
void CPortBase::NotifyOpened()
{
    // The dummy is called once for each entry it holds; its handlers do nothing.
    for (int id = 0; id < ProtocolCount; ++id)
        m_protocols[id]->OnPortOpened();
}

void CPortBase::NotifyClosed()
{
    for (int id = 0; id < ProtocolCount; ++id)
        m_protocols[id]->OnPortClosed();
}

void CPortBase::NotifyError(const SPortResult& result)
{
    for (int id = 0; id < ProtocolCount; ++id)
        m_protocols[id]->OnPortError(result);
}

wxString CPortBase::GetErrorText(int code) const
{
    switch (code)
    {
    case PortFailure:
        return "Port failure";
    case PortCrcError:
        return "Message CRC error";
    case PortBufferSizeError:
        return "Buffer size error";
    case PortUnknownProtocol:
        return "Unknown protocol";
    case PortUnregisteredProtocol:
        return "Unregistered protocol";
    case PortSendFailed:
        return "Send failed";
    case PortUnknownMessage:
        return "Unknown message";
    // Code 0 and the USB codes from 13 on also end here unless a derived port words them.
    default:
        return "Unknown result";
    }
}
} // namespace Druvo::Port
