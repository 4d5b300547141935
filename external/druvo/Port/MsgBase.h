#pragma once

#include "druvo/Port/PortTypes.h"

namespace Druvo::Port
{
class CBitStream;
class CProtocolBase;

// Whether count more bytes of fields are left in the frame before its trailer.
bool HasFieldBytesLeft(const CBitStream& stream, uint64_t count);

// Base of every protocol message. Write frames the message (header, fields in order, trailer) and
// returns the frame length in bytes; Read reads it from a received frame and returns the bytes
// consumed up to the end of the trailer. Both return -1 when the buffer ended first: a frame that
// is too short for its fields, or for the counts and lengths it declares, is a bad frame.
class CMsgBase
{
  public:
    explicit CMsgBase(CProtocolBase* protocol) : m_protocol(protocol) {}
    virtual ~CMsgBase() = default;

    virtual int Write(CBitStream& stream) = 0;
    virtual int Read(CBitStream& stream) = 0;

    // The header record of the frame last read.
    const SHeader& GetHeader() const { return m_header; }
    CProtocolBase* GetProtocol() const { return m_protocol; }

  protected:
    // Writes the header for code; returns whether the fields go in their 7-bit forms.
    bool WriteHeader(CBitStream& stream, int code);
    // Writes the trailer; returns the frame length or -1 when the buffer was too small.
    int WriteTrailer(CBitStream& stream);
    // Copies the received header record; returns whether the fields come in their 7-bit forms.
    bool ReadHeader(CBitStream& stream, int code);
    // Reads the trailer; returns the bytes consumed or -1 when the frame ended early.
    int ReadTrailer(CBitStream& stream);
    // Whether count more bytes of fields are left before the trailer (declared counts are checked
    // against this before their entries are read).
    bool HasFieldBytes(const CBitStream& stream, uint64_t count) const;
    // Gives up on a frame that declares more than it holds: the stream is marked overrun (the port
    // then reports a bad frame) and -1 is returned for Read to pass on.
    static int RejectFrame(CBitStream& stream);

    CProtocolBase* m_protocol;
    SHeader m_header;
};
} // namespace Druvo::Port
