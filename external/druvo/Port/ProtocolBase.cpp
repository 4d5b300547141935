#include "druvo/Port/ProtocolBase.h"

#include "druvo/Port/PortBase.h"

#include <wx/string.h>

namespace Druvo::Port
{
CProtocolBase::CProtocolBase(CPortBase* port, int version) : m_version(version), m_port(port) {}

CProtocolBase::~CProtocolBase()
{
    // A protocol that is destroyed while still registered leaves no dangling entry behind.
    if (m_port)
        m_port->ForgetProtocol(this);
}

void CProtocolBase::OnSendComplete(int) {}
void CProtocolBase::OnPortOpened() {}
void CProtocolBase::OnPortClosed() {}
void CProtocolBase::OnPortError(const SPortResult&) {}

int CProtocolBase::Send(CBitStream& stream)
{
    return m_port ? m_port->SendAsync(this, stream) : -1;
}

void CProtocolBase::WriteHeader(CBitStream& stream, int code, bool& is7Bit)
{
    is7Bit = false;
    if (m_port)
        m_port->WriteHeader(this, stream, code, is7Bit);
}

void CProtocolBase::WriteTrailer(CBitStream& stream)
{
    if (m_port)
        m_port->WriteTrailer(this, stream);
}

void CProtocolBase::ReadHeader(CBitStream& stream, int code, SHeader& header)
{
    if (m_port)
        m_port->ReadHeader(this, stream, code, header);
}

void CProtocolBase::ReadTrailer(CBitStream& stream)
{
    if (m_port)
        m_port->ReadTrailer(this, stream);
}

wxString CProtocolBase::GetErrorText(int code) const
{
    return m_port ? m_port->GetErrorText(code) : wxString("Port failure");
}

void CProtocolDummy::Receive(CBitStream&, const SHeader&) {}

namespace
{
// Built before main() so that every port's table can point at it from its first frame on.
CProtocolDummy g_dummy;
} // namespace

CProtocolDummy& CProtocolDummy::Instance()
{
    return g_dummy;
}
} // namespace Druvo::Port
