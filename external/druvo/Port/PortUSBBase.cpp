#include "druvo/Port/PortUSBBase.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/ProtocolBase.h"

#include "Common/Crc16.h"

#include <cassert>

namespace Druvo::Port
{
int CPortUSBBase::ParseFrame(CBitStream& stream, uint32_t sizeBytes)
{
    if (sizeBytes < FrameOverheadBytes || stream.GetSize() / 8 < sizeBytes)
        return PortBufferSizeError;
    stream.SetPosition(0);
    const uint32_t length = stream.ReadU32();
    if (length != sizeBytes)
        return PortBufferSizeError;

    const uint8_t* bytes = stream.GetBuffer();
    const uint32_t crcAt = sizeBytes - FrameTrailerBytes;
    const uint16_t expected = static_cast<uint16_t>((bytes[crcAt] << 8) | bytes[crcAt + 1]);
    if (Crc16Update(bytes, crcAt, FrameCrcInit) != expected)
        return PortCrcError;

    const uint32_t id = stream.ReadU32(); // a negative id reads as a large one
    if (id >= static_cast<uint32_t>(ProtocolCount))
        return PortUnknownProtocol;

    m_received.protocolId = static_cast<int32_t>(id);
    m_received.version = stream.ReadS32();
    m_received.code = stream.ReadS32();
    m_received.is7Bit = false;
    m_received.payloadLength = sizeBytes - FrameOverheadBytes;

    // The protocol reads inside this frame only: the stream ends with it.
    CBitStream frame(stream.GetBuffer(), sizeBytes * 8);
    frame.SetPosition(FrameHeaderBytes * 8);
    m_protocols[id]->Receive(frame, m_received);
    stream.SetPosition(frame.GetPosition());
    // A protocol whose fields (or the counts and lengths they declare) ran past the frame was
    // handed a lying frame and dropped it; report it as such.
    return frame.HasOverrun() ? PortBufferSizeError : PortOk;
}

void CPortUSBBase::ReadHeader(CProtocolBase*, CBitStream&, int, SHeader& header)
{
    header = m_received;
}

void CPortUSBBase::WriteHeader(CProtocolBase* protocol, CBitStream& stream, int code, bool& is7Bit)
{
    assert(code >= 0); // message codes are never negative
    stream.SetPosition(32);
    stream.WriteU32(static_cast<uint32_t>(protocol ? protocol->GetProtocolId() : 0));
    stream.WriteU32(static_cast<uint32_t>(protocol ? protocol->GetVersion() : 0));
    stream.WriteU32(static_cast<uint32_t>(code));
    is7Bit = false;
}

void CPortUSBBase::ReadTrailer(CProtocolBase*, CBitStream& stream)
{
    stream.ReadU16();
}

void CPortUSBBase::WriteTrailer(CProtocolBase*, CBitStream& stream)
{
    // A trailer ends a frame whose header was written before it.
    assert(stream.HasOverrun() || stream.GetPosition() >= FrameHeaderBytes * 8);
    if ((stream.GetPosition() & 7) != 0)
        stream.MarkOverrun(); // fields must end on a byte: no frame
    if (stream.HasOverrun())
        return;
    const uint32_t p = stream.GetPosition() / 8;
    stream.WriteBitsAt(0, p + FrameTrailerBytes, 32);
    stream.WriteU16(Crc16Update(stream.GetBuffer(), p, FrameCrcInit));
}
} // namespace Druvo::Port
