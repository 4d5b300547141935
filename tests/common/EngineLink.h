#pragma once

// The program's framing port joined to a virtual instrument's engine in-process, one frame per
// transfer as on USB. Frames the program sends reach the engine at once; what the instrument sends
// waits until Pump, so a test sees each step. A session the instrument drops reaches the protocols
// as a closed port. Protocols registered while the link is open hear OnPortOpened at once, as on
// the USB port.

#include "common/DruvoTestPort.h"

#include "engine/Engine.h"
#include "platform/VirtualInstrumentWire.h"

#include <deque>
#include <vector>

class CEngineLink : public CDruvoTestPort, public VirtualInstrument::ITransport
{
  public:
    explicit CEngineLink(VirtualInstrument::CEngine& engine) : m_engine(engine) { m_engine.AttachSession(this); }
    ~CEngineLink() override
    {
        if (m_isOpen)
            m_engine.DetachSession();
    }

    int RegisterProtocol(Druvo::Port::CProtocolBase* protocol) override
    {
        const int id = CDruvoTestPort::RegisterProtocol(protocol);
        if (m_isOpen && id >= 0)
            protocol->OnPortOpened();
        return id;
    }

    bool SendDatagram(uint8_t kind, const std::vector<uint8_t>& body) override
    {
        if (kind == Velloria::VirtualWire::KindBulkIn && m_isOpen)
            m_toHost.push_back({false, body});
        return m_isOpen;
    }
    void Drop() override
    {
        if (m_isOpen)
            m_toHost.push_back({true, {}});
    }

    int SendAsync(Druvo::Port::CProtocolBase* cookie, Druvo::Port::CBitStream& stream) override
    {
        if (!m_isOpen)
            return -1;
        const int sequence = CDruvoTestPort::SendAsync(cookie, stream);
        if (sequence >= 0)
            m_engine.HandleBulkOut(m_sent.back().bytes.data(), m_sent.back().bytes.size());
        return sequence;
    }

    // Sends bytes as one transfer of the program's, without a protocol (odd or foreign frames).
    void SendSyncBytes(const std::vector<uint8_t>& bytes)
    {
        if (m_isOpen)
            m_engine.HandleBulkOut(bytes.data(), bytes.size());
    }

    // Delivers what the instrument sent, in order; returns the port codes of the frames.
    std::vector<int> Pump()
    {
        std::vector<int> codes;
        while (!m_toHost.empty())
        {
            SItem item = std::move(m_toHost.front());
            m_toHost.pop_front();
            if (item.isClose)
            {
                m_isOpen = false;
                m_engine.DetachSession();
                NotifyClosed();
                continue;
            }
            const int code = Deliver(item.bytes);
            codes.push_back(code);
            // The USB port tells every protocol about a frame it could not accept.
            if (code != 0)
                NotifyError({code, 0});
        }
        return codes;
    }

    bool IsOpen() const { return m_isOpen; }

  private:
    struct SItem
    {
        bool isClose = false;
        std::vector<uint8_t> bytes;
    };

    VirtualInstrument::CEngine& m_engine;
    std::deque<SItem> m_toHost;
    bool m_isOpen = true;
};
