/*
 * Frames messages by handing header and trailer work to the protocol, which passes it to its port.
 * Without a protocol these steps touch nothing in the stream, and the length is simply the
 * position in bytes.
 */
#include "druvo/Port/MsgBase.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/ProtocolBase.h"

namespace Druvo::Port
{
bool CMsgBase::WriteHeader(CBitStream& stream, int code)
{
    bool is7Bit = false;
    if (m_protocol)
        m_protocol->WriteHeader(stream, code, is7Bit);
    return is7Bit;
}

int CMsgBase::WriteTrailer(CBitStream& stream)
{
    if (m_protocol)
        m_protocol->WriteTrailer(stream);
    return stream.HasOverrun() ? -1 : static_cast<int>(stream.GetPosition() / 8);
}

bool CMsgBase::ReadHeader(CBitStream& stream, int code)
{
    if (m_protocol)
        m_protocol->ReadHeader(stream, code, m_header);
    return m_header.is7Bit;
}

int CMsgBase::ReadTrailer(CBitStream& stream)
{
    if (m_protocol)
        m_protocol->ReadTrailer(stream);
    return stream.HasOverrun() ? -1 : static_cast<int>(stream.GetPosition() / 8);
}

bool HasFieldBytesLeft(const CBitStream& stream, uint64_t count)
{
    // The trailer is counted in: 10 field bytes need 12 left. The 64-bit sum keeps a count of
    // 0xFFFFFFFF from wrapping to 1.
    return count + FrameTrailerBytes <= stream.GetRemainingBytes();
}

bool CMsgBase::HasFieldBytes(const CBitStream& stream, uint64_t count) const
{
    return HasFieldBytesLeft(stream, count);
}
int CMsgBase::RejectFrame(CBitStream& stream)
{
    stream.MarkOverrun();
    return -1;
}
} // namespace Druvo::Port
