#include "druvo/Protocol/MIDIX/MIDIXMessages.h"

#include "druvo/Port/BitStream.h"

namespace Druvo::Protocol::MIDIX
{
using Port::CBitStream;

int CReqUpstreamEnable::Write(CBitStream& s)
{
    WriteHeader(s, CodeReqUpstreamEnable);
    s.WriteU8(m_isEnabled ? 1 : 0);
    return WriteTrailer(s);
}

int CReqUpstreamEnable::Read(CBitStream& s)
{
    ReadHeader(s, CodeReqUpstreamEnable);
    m_isEnabled = s.ReadU8() != 0;
    return ReadTrailer(s);
}

int CAckBase::Write(CBitStream& s)
{
    WriteHeader(s, m_code);
    s.WriteS32(m_result);
    return WriteTrailer(s);
}

int CAckBase::Read(CBitStream& s)
{
    ReadHeader(s, m_code);
    m_result = s.ReadS32();
    return ReadTrailer(s);
}

int CNoteBase::Write(CBitStream& s)
{
    WriteHeader(s, m_code);
    s.WriteS32(m_value1);
    s.WriteS32(m_value2);
    s.WriteS32(m_value3);
    return WriteTrailer(s);
}

int CNoteBase::Read(CBitStream& s)
{
    ReadHeader(s, m_code);
    m_value1 = s.ReadS32();
    m_value2 = s.ReadS32();
    m_value3 = s.ReadS32();
    return ReadTrailer(s);
}
} // namespace Druvo::Protocol::MIDIX
