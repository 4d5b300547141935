#pragma once

// The program's framing port joined directly to a virtual instrument's engine, as the USB link
// would join them: each frame written is one bulk transfer to the engine, its write completes
// first, the instrument's answers come back in order. Nothing moves until Pump, so a test sees
// each step; a dropped session reaches the protocols as a closed port.

#include "druvo/Port/BitStream.h"
#include "druvo/Port/PortUSBBase.h"
#include "druvo/Port/ProtocolBase.h"

#include "engine/Engine.h"
#include "platform/VirtualInstrumentWire.h"

#include <cstdint>
#include <deque>
#include <vector>

class CFileTransferLink : public Druvo::Port::CPortUSBBase, public VirtualInstrument::ITransport
{
  public:
    CFileTransferLink(VirtualInstrument::CEngine& engine, int maxMessageSize)
        : m_engine(engine), m_maxMessageSize(maxMessageSize)
    {
    }
    ~CFileTransferLink() override
    {
        if (m_isOpen)
            m_engine.DetachSession();
    }

    // Opens the session and tells the protocols.
    void Open()
    {
        m_isOpen = true;
        m_engine.AttachSession(this);
        NotifyOpened();
    }

    // ITransport (the engine's side)
    bool SendDatagram(uint8_t kind, const std::vector<uint8_t>& body) override
    {
        if (kind == Velloria::VirtualWire::KindBulkIn && m_isOpen)
            m_events.push_back({EKind::Frame, 0, body});
        return m_isOpen;
    }
    void Drop() override
    {
        if (m_isOpen)
            m_events.push_back({EKind::Closed, 0, {}});
    }

    // CPortBase
    void SendSync(Druvo::Port::CBitStream& stream) override { SendAsync(nullptr, stream); }
    int SendAsync(Druvo::Port::CProtocolBase* cookie, Druvo::Port::CBitStream& stream) override
    {
        if (!m_isOpen || m_isSendFailing)
            return -1;
        const uint8_t* data = stream.GetBuffer();
        const uint32_t size = stream.GetPosition() / 8;
        if (static_cast<int>(size) > m_maxMessageSize)
            return -1;
        const int sequence = m_nextSequence++;
        m_cookie = cookie;
        ++m_framesSent;
        m_bytesSent += size;
        m_events.push_back({EKind::WriteDone, sequence, {}});
        m_engine.HandleBulkOut(data, size);
        return sequence;
    }
    int GetMaxMessageSize() const override { return m_maxMessageSize; }

    // Delivers write completions and received frames in order until nothing is left (or max
    // events); returns the port codes of the frames.
    std::vector<int> Pump(size_t maxEvents = SIZE_MAX)
    {
        std::vector<int> codes;
        for (size_t n = 0; n < maxEvents && !m_events.empty(); ++n)
        {
            SEvent event = std::move(m_events.front());
            m_events.pop_front();
            switch (event.kind)
            {
            case EKind::WriteDone:
                if (m_cookie && IsRegistered(m_cookie))
                    m_cookie->OnSendComplete(event.sequence);
                break;
            case EKind::Frame:
            {
                Druvo::Port::CBitStream stream(event.bytes.data(), static_cast<uint32_t>(event.bytes.size() * 8));
                const int code = ParseFrame(stream, static_cast<uint32_t>(event.bytes.size()));
                if (code != 0)
                    NotifyError({code, 0});
                codes.push_back(code);
                break;
            }
            case EKind::Closed:
                if (m_isOpen)
                {
                    m_isOpen = false;
                    m_events.clear();
                    m_engine.DetachSession();
                    NotifyClosed();
                }
                break;
            }
        }
        return codes;
    }
    bool IsIdle() const { return m_events.empty(); }
    bool IsOpen() const { return m_isOpen; }

    bool m_isSendFailing = false;
    unsigned m_framesSent = 0;
    uint64_t m_bytesSent = 0;

  private:
    enum class EKind
    {
        WriteDone,
        Frame,
        Closed,
    };
    struct SEvent
    {
        EKind kind;
        int sequence;
        std::vector<uint8_t> bytes;
    };

    VirtualInstrument::CEngine& m_engine;
    int m_maxMessageSize;
    bool m_isOpen = false;
    int m_nextSequence = 1;
    Druvo::Port::CProtocolBase* m_cookie = nullptr;
    std::deque<SEvent> m_events;
};
