#pragma once

#include "druvo/Port/BitStream.h"
#include "druvo/Port/PortUSBBase.h"

#include <cstdint>
#include <vector>

// A USB-framed port without USB: it keeps every frame sent through it and hands received bytes to
// ParseFrame, so that protocols and messages run their real framing in tests.
class CDruvoTestPort : public Druvo::Port::CPortUSBBase
{
  public:
    struct SSent
    {
        Druvo::Port::CProtocolBase* cookie = nullptr;
        std::vector<uint8_t> bytes;
    };

    void SendSync(Druvo::Port::CBitStream& stream) override { Keep(nullptr, stream); }
    int SendAsync(Druvo::Port::CProtocolBase* cookie, Druvo::Port::CBitStream& stream) override
    {
        if (m_isSendFailing)
        {
            // As the USB port does with a write the device refuses: the protocols hear why first.
            if (m_sendError.code != Druvo::Port::PortOk)
                NotifyError(m_sendError);
            return -1;
        }
        Keep(cookie, stream);
        return m_nextSequence++;
    }
    int GetMaxMessageSize() const override { return 0x4000; }

    // Parses a copy of the bytes, as a completed USB read would deliver them.
    int Deliver(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> copy = bytes;
        Druvo::Port::CBitStream stream(copy.data(), static_cast<uint32_t>(copy.size() * 8));
        return ParseFrame(stream, static_cast<uint32_t>(copy.size()));
    }

    std::vector<SSent> m_sent;
    bool m_isSendFailing = false;
    // Reported to the protocols when a failing send is asked for, unless PortOk.
    Druvo::Port::SPortResult m_sendError;
    int m_nextSequence = 0;

  private:
    void Keep(Druvo::Port::CProtocolBase* cookie, Druvo::Port::CBitStream& stream)
    {
        const uint8_t* data = stream.GetBuffer();
        m_sent.push_back({cookie, std::vector<uint8_t>(data, data + stream.GetPosition() / 8)});
    }
};
