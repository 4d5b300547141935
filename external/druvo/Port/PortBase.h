#pragma once

#include "druvo/Port/PortTypes.h"

#include <array>

class wxString;

namespace Druvo::Port
{
class CBitStream;
class CProtocolBase;

// A port keeps one protocol object per protocol id and delivers each checked frame to the protocol
// of its id. Entries that no protocol claims hold the process-wide dummy, so delivery never needs a
// null check. GUI thread only.
class CPortBase
{
  public:
    CPortBase();
    virtual ~CPortBase();
    CPortBase(const CPortBase&) = delete;
    CPortBase& operator=(const CPortBase&) = delete;

    // Stores the protocol (not owned) at the entry of its id and returns the id; -1 for an id
    // outside 0 .. 14, which is not stored.
    virtual int RegisterProtocol(CProtocolBase* protocol);
    // Puts the dummy back at the protocol's entry when the protocol holds it.
    virtual void UnregisterProtocol(CProtocolBase* protocol);
    // Checks one received frame (sizeBytes bytes under the stream) and delivers it; returns a port
    // code (0 when the frame was delivered or silently ignored).
    virtual int ParseFrame(CBitStream& stream, uint32_t sizeBytes) = 0;
    // Sends the bytes from 0 to the stream's position.
    virtual void SendSync(CBitStream& stream) = 0;
    // Starts sending the bytes from 0 to the stream's position; returns the write's sequence number,
    // or -1 when nothing was sent. The completion is reported to the cookie's protocol, if registered.
    virtual int SendAsync(CProtocolBase* cookie, CBitStream& stream) = 0;
    virtual int GetHeaderSize() const { return FrameHeaderBytes; }
    virtual int GetTrailerSize() const { return FrameTrailerBytes; }
    // Largest frame the peer accepts, in bytes (0 while unknown).
    virtual int GetMaxMessageSize() const { return 0; }
    // Text of a port code; the base knows codes 1 .. 7.
    virtual wxString GetErrorText(int code) const;
    virtual void ReadHeader(CProtocolBase* protocol, CBitStream& stream, int code, SHeader& header) = 0;
    virtual void WriteHeader(CProtocolBase* protocol, CBitStream& stream, int code, bool& is7Bit) = 0;
    virtual void ReadTrailer(CProtocolBase* protocol, CBitStream& stream) = 0;
    virtual void WriteTrailer(CProtocolBase* protocol, CBitStream& stream) = 0;

    bool IsRegistered(const CProtocolBase* protocol) const;
    // Puts the dummy at every entry that holds the protocol (a protocol's destructor calls it).
    void ForgetProtocol(const CProtocolBase* protocol);
    // The entry of id (the dummy when unclaimed), or nullptr for an id outside 0 .. 14.
    CProtocolBase* GetProtocol(int id) const;

    // Pass the news to every entry in id order, the dummy included.
    void NotifyOpened();
    void NotifyClosed();
    void NotifyError(const SPortResult& result);

  protected:
    std::array<CProtocolBase*, ProtocolCount> m_protocols;
};
} // namespace Druvo::Port
