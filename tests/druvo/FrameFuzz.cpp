// Feeds arbitrary bytes to the frame check and, through it, to the control protocol's readers;
// the frame's own CRC is put right half of the time so that the readers see every payload.
#include "druvo/Port/BitStream.h"
#include "druvo/Port/StringField.h"
#include "druvo/Protocol/Ctrl/CtrlBase.h"

#include "common/DruvoTestPort.h"

#include "FuzzFrame.h"

#include <cstdint>
#include <vector>

#include <wx/string.h>

namespace
{
class CSink : public Druvo::Protocol::Ctrl::CCtrlBase
{
  public:
    using CCtrlBase::CCtrlBase;
    void OnReqSetSerial(const Druvo::Protocol::Ctrl::CReqSetSerial&) override {}
    void OnQryVersionSpec(const Druvo::Protocol::Ctrl::CQryVersionSpec&) override {}
    void OnReqBoot(const Druvo::Protocol::Ctrl::CReqBoot&) override {}
    void OnReqReboot(const Druvo::Protocol::Ctrl::CReqReboot&) override {}
    void OnQryProtocol(const Druvo::Protocol::Ctrl::CQryProtocol&) override {}
    void OnQryVersion(const Druvo::Protocol::Ctrl::CQryVersion&) override {}
    void OnAckSetSerial(const Druvo::Protocol::Ctrl::CAckSetSerial&) override {}
    void OnRpyVersionSpec(const Druvo::Protocol::Ctrl::CRpyVersionSpec&) override {}
    void OnRpyProtocol(const Druvo::Protocol::Ctrl::CRpyProtocol& m) override
    {
        for (int id = 0; id < 15; ++id)
            if (m.IsPresent(id) && m.GetVersion(id) > 255)
                __builtin_trap();
    }
    void OnRpyVersion(const Druvo::Protocol::Ctrl::CRpyVersion&) override {}
};

// Frames whose fields come in their 7-bit forms, as on a link without the top bit.
class CSevenBitPort : public CDruvoTestPort
{
  public:
    void ReadHeader(Druvo::Port::CProtocolBase* p, Druvo::Port::CBitStream& s, int code,
                    Druvo::Port::SHeader& h) override
    {
        CDruvoTestPort::ReadHeader(p, s, code, h);
        h.is7Bit = true;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xC000)
        return 0;
    std::vector<uint8_t> frame(data, data + size);
    if (size >= 18 && (data[size - 1] & 1))
    {
        // Make length and CRC agree with the bytes so that the payload reaches the readers.
        PutFrameLength(frame);
        PutFrameCrc(frame);
    }
    CDruvoTestPort port;
    CSink ctrl(&port);
    port.RegisterProtocol(&ctrl);
    port.Deliver(frame);
    port.UnregisterProtocol(&ctrl);

    CSevenBitPort sevenPort;
    CSink sevenCtrl(&sevenPort);
    sevenPort.RegisterProtocol(&sevenCtrl);
    sevenPort.Deliver(frame);

    // The string reader on the raw bytes, with a small buffer.
    std::vector<uint8_t> raw(data, data + size);
    Druvo::Port::CBitStream stream(raw.data(), static_cast<uint32_t>(raw.size() * 8));
    char text[8];
    Druvo::Port::ReadString(stream, text, sizeof text);
    Druvo::Port::ReadStringText(stream, 128);
    return 0;
}
