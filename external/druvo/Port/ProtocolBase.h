#pragma once

#include "druvo/Port/PortTypes.h"

class wxString;

namespace Druvo::Port
{
class CBitStream;
class CPortBase;

// Base of every protocol family. A protocol belongs to one port (not owned) and speaks one version,
// which it writes into every header it sends.
class CProtocolBase
{
  public:
    CProtocolBase(CPortBase* port, int version);
    // Leaves the port's table if still registered there.
    virtual ~CProtocolBase();
    CProtocolBase(const CProtocolBase&) = delete;
    CProtocolBase& operator=(const CProtocolBase&) = delete;

    // An asynchronous write of this protocol ended (its sequence number).
    virtual void OnSendComplete(int sequence);
    // One checked frame of this protocol id; the stream stands after the header.
    virtual void Receive(CBitStream& stream, const SHeader& header) = 0;
    virtual void OnPortOpened();
    virtual void OnPortClosed();
    virtual void OnPortError(const SPortResult& result);
    virtual int GetProtocolId() const = 0;

    // Hands the frame (bytes 0 .. position) to the port; returns the sequence number or -1.
    int Send(CBitStream& stream);
    void WriteHeader(CBitStream& stream, int code, bool& is7Bit);
    void WriteTrailer(CBitStream& stream);
    void ReadHeader(CBitStream& stream, int code, SHeader& header);
    void ReadTrailer(CBitStream& stream);
    wxString GetErrorText(int code) const;

    int GetVersion() const { return m_version; }
    void SetVersion(int version) { m_version = version; }
    CPortBase* GetPort() const { return m_port; }

  protected:
    // Reads a TMsg from the frame and hands it to the family's handler; a frame too short for its
    // message is dropped and the port reports it as a bad frame. The message lives only during the
    // handler's call.
    template <class TFamily, class TMsg> void Dispatch(CBitStream& stream, void (TFamily::*handler)(const TMsg&))
    {
        TMsg msg(this);
        if (msg.Read(stream) >= 0)
            (static_cast<TFamily*>(this)->*handler)(msg);
    }

    int m_version;
    CPortBase* m_port;
};

// Holds every unclaimed entry of a port's protocol table: id 0, ignores frames and news.
class CProtocolDummy : public CProtocolBase
{
  public:
    CProtocolDummy() : CProtocolBase(nullptr, 0) {}
    void Receive(CBitStream& stream, const SHeader& header) override;
    int GetProtocolId() const override { return 0; }

    // The process-wide instance, built before main().
    static CProtocolDummy& Instance();
};
} // namespace Druvo::Port
