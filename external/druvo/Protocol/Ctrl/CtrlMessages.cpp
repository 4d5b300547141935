#include "druvo/Protocol/Ctrl/CtrlMessages.h"

#include "druvo/Port/BitStream.h"

namespace Druvo::Protocol::Ctrl
{
using Port::CBitStream;

namespace
{
void Put8(CBitStream& s, uint8_t v, bool is7Bit)
{
    if (is7Bit)
        Port::Write7U8(s, v);
    else
        s.WriteU8(v);
}
void Put16(CBitStream& s, uint16_t v, bool is7Bit)
{
    if (is7Bit)
        Port::Write7U16(s, v);
    else
        s.WriteU16(v);
}
void Put32(CBitStream& s, uint32_t v, bool is7Bit)
{
    if (is7Bit)
        Port::Write7U32(s, v);
    else
        s.WriteU32(v);
}
uint8_t Get8(CBitStream& s, bool is7Bit) { return is7Bit ? Port::Read7U8(s) : s.ReadU8(); }
uint16_t Get16(CBitStream& s, bool is7Bit) { return is7Bit ? Port::Read7U16(s) : s.ReadU16(); }
uint32_t Get32(CBitStream& s, bool is7Bit) { return is7Bit ? Port::Read7U32(s) : s.ReadU32(); }
} // namespace

int CQryVersion::Write(CBitStream& s)
{
    WriteHeader(s, CodeQryVersion);
    return WriteTrailer(s);
}

int CQryVersion::Read(CBitStream& s)
{
    ReadHeader(s, CodeQryVersion);
    return ReadTrailer(s);
}

int CRpyVersion::Write(CBitStream& s)
{
    const bool is7Bit = WriteHeader(s, CodeRpyVersion);
    Put8(s, m_field1, is7Bit);
    Put8(s, m_field2, is7Bit);
    Put16(s, m_field3, is7Bit);
    Put8(s, m_field4, is7Bit);
    Put8(s, m_field5, is7Bit);
    Put16(s, m_field6, is7Bit);
    Put16(s, m_field7, is7Bit);
    Put32(s, m_field8, is7Bit);
    return WriteTrailer(s);
}

int CRpyVersion::Read(CBitStream& s)
{
    const bool is7Bit = ReadHeader(s, CodeRpyVersion);
    m_field1 = Get8(s, is7Bit);
    m_field2 = Get8(s, is7Bit);
    m_field3 = Get16(s, is7Bit);
    m_field4 = Get8(s, is7Bit);
    m_field5 = Get8(s, is7Bit);
    m_field6 = Get16(s, is7Bit);
    m_field7 = Get16(s, is7Bit);
    m_field8 = Get32(s, is7Bit);
    return ReadTrailer(s);
}

int CQryProtocol::Write(CBitStream& s)
{
    WriteHeader(s, CodeQryProtocol);
    return WriteTrailer(s);
}

int CQryProtocol::Read(CBitStream& s)
{
    ReadHeader(s, CodeQryProtocol);
    return ReadTrailer(s);
}

void CRpyProtocol::Clear()
{
    m_present.fill(false);
    m_version.fill(0);
}

void CRpyProtocol::SetProtocol(int id, int version)
{
    if (id < 0 || id >= Port::ProtocolCount)
        return;
    m_present[id] = true;
    m_version[id] = version;
}

int CRpyProtocol::Write(CBitStream& s)
{
    const bool is7Bit = WriteHeader(s, CodeRpyProtocol);
    // The count is known only after the entries: leave its byte and fill it in at the end.
    const uint32_t countAt = s.GetPosition();
    s.WriteU8(0);
    uint32_t count = 0;
    for (int id = 0; id < Port::ProtocolCount; ++id)
    {
        if (!m_present[id])
            continue;
        Put8(s, static_cast<uint8_t>(id), is7Bit);
        Put8(s, static_cast<uint8_t>(m_version[id] & 0xFF), is7Bit);
        ++count;
    }
    if (!s.HasOverrun())
        s.WriteBitsAt(countAt, count, 8);
    return WriteTrailer(s);
}

int CRpyProtocol::Read(CBitStream& s)
{
    const bool is7Bit = ReadHeader(s, CodeRpyProtocol);
    Clear();
    const uint32_t count = Get8(s, is7Bit);
    // Two bytes per entry must be there before any entry is taken.
    if (!HasFieldBytes(s, 2ull * count))
        return RejectFrame(s);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t id = Get8(s, is7Bit);
        const uint8_t version = Get8(s, is7Bit);
        if (id < Port::ProtocolCount)
            SetProtocol(id, version);
    }
    return ReadTrailer(s);
}

int CReqReboot::Write(CBitStream& s)
{
    WriteHeader(s, CodeReqReboot);
    s.WriteU8(static_cast<uint8_t>(m_mode & 0x7F));
    return WriteTrailer(s);
}

int CReqReboot::Read(CBitStream& s)
{
    const bool is7Bit = ReadHeader(s, CodeReqReboot);
    m_mode = Get8(s, is7Bit);
    return ReadTrailer(s);
}

int CReqBoot::Write(CBitStream& s)
{
    const bool is7Bit = WriteHeader(s, CodeReqBoot);
    Put32(s, m_value, is7Bit);
    return WriteTrailer(s);
}

int CReqBoot::Read(CBitStream& s)
{
    const bool is7Bit = ReadHeader(s, CodeReqBoot);
    m_value = Get32(s, is7Bit);
    return ReadTrailer(s);
}

int CQryVersionSpec::Write(CBitStream& s)
{
    const bool is7Bit = WriteHeader(s, CodeQryVersionSpec);
    Put8(s, m_kind, is7Bit);
    return WriteTrailer(s);
}

int CQryVersionSpec::Read(CBitStream& s)
{
    const bool is7Bit = ReadHeader(s, CodeQryVersionSpec);
    m_kind = Get8(s, is7Bit);
    return ReadTrailer(s);
}

int CRpyVersionSpec::Write(CBitStream& s)
{
    const bool is7Bit = WriteHeader(s, CodeRpyVersionSpec);
    Put8(s, m_kind, is7Bit);
    Put16(s, m_value1, is7Bit);
    Put16(s, m_value2, is7Bit);
    return WriteTrailer(s);
}

int CRpyVersionSpec::Read(CBitStream& s)
{
    const bool is7Bit = ReadHeader(s, CodeRpyVersionSpec);
    m_kind = Get8(s, is7Bit);
    m_value1 = Get16(s, is7Bit);
    m_value2 = Get16(s, is7Bit);
    return ReadTrailer(s);
}

int CReqSetSerial::Write(CBitStream& s)
{
    const bool is7Bit = WriteHeader(s, CodeReqSetSerial);
    Put32(s, m_serial, is7Bit);
    return WriteTrailer(s);
}

int CReqSetSerial::Read(CBitStream& s)
{
    const bool is7Bit = ReadHeader(s, CodeReqSetSerial);
    m_serial = Get32(s, is7Bit);
    return ReadTrailer(s);
}

int CAckSetSerial::Write(CBitStream& s)
{
    const bool is7Bit = WriteHeader(s, CodeAckSetSerial);
    Put8(s, m_result, is7Bit);
    return WriteTrailer(s);
}

int CAckSetSerial::Read(CBitStream& s)
{
    const bool is7Bit = ReadHeader(s, CodeAckSetSerial);
    m_result = Get8(s, is7Bit);
    return ReadTrailer(s);
}
} // namespace Druvo::Protocol::Ctrl
