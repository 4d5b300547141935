// The control, display, note-event and instrument-control clients share one port, as they do on a
// connection, and face an instrument that sends anything in any order: frames of their families
// with any code and payload, raw bytes, completions, port errors, closes and reopenings, while
// the clients make their requests and the reply timers run. Nothing may crash, and once the
// instrument stops answering every request ends by its timer.
//
// Input: steps, each led by one byte whose low 3 bits pick the step:
//   0 a frame: family (1 byte), version (1), code (1), payload length (1), payload
//   1 raw bytes: length (1), bytes
//   2 a client request: which (1)
//   3 the last write completes
//   4 time passes: seconds (1)
//   5 the port opens, closes or fails: which (1)
#include "Protocol/Ctrl/CtrlProtocol.h"
#include "Protocol/InstrCtrl/InstrCtrl.h"
#include "Protocol/MIDIX/MIDIX.h"
#include "Protocol/UI/UIProtocol.h"

#include "druvo/Protocol/Ctrl/CtrlMessages.h"
#include "druvo/Protocol/InstrCtrl/InstrCtrlMessages.h"
#include "druvo/Protocol/MIDIX/MIDIXMessages.h"
#include "druvo/Protocol/UI/UIMessages.h"

#include "common/DruvoTestPort.h"
#include "common/FuzzSeeds.h"
#include "common/ManualTimerFactory.h"
#include "druvo/FuzzFrame.h"

#include <wx/string.h>

#include <cstdio>

namespace
{
namespace OP = Ostrel::Protocol;

class CQuiet : public OP::Ctrl::ICtrlProtocol,
               public OP::UI::IUIFinish,
               public OP::MIDIX::IMIDIX,
               public OP::InstrCtrl::IInstrCtrl
{
  public:
    void OnProtocolReply(int) override {}
    void OnBeginDone(bool) override {}
    void OnEndDone(bool) override {}
    void OnInfoDone(int, int, const OP::UI::Elements&) override {}
    void OnUpstreamEnable(int) override {}
    void OnNoteEvent(OP::MIDIX::CMIDIXEvent&) override {}
    void OnStrokePlayedEnable(int, const wxString&) override {}
    void OnStrokeEvent(OP::InstrCtrl::CStrokeEvent&) override {}
};

const int Families[] = {Druvo::Protocol::Ctrl::ProtocolId, Druvo::Protocol::UI::ProtocolId,
                        Druvo::Protocol::MIDIX::ProtocolId, Druvo::Protocol::InstrCtrl::ProtocolId};

std::vector<uint8_t> Frame(int family, uint32_t version, uint32_t code, const uint8_t* payload, size_t size)
{
    CFuzzInputWriter frame;
    frame.U32BE(0).U32BE(static_cast<uint32_t>(family)).U32BE(version).U32BE(code).Bytes(payload, size).U16BE(0);
    std::vector<uint8_t> bytes = frame.Get();
    PutFrameLength(bytes);
    PutFrameCrc(bytes);
    return bytes;
}

// Takes n bytes from the input, fewer at its end.
struct SReader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    const uint8_t* Take(size_t& n)
    {
        n = std::min(n, size - at);
        const uint8_t* p = data + at;
        at += n;
        return p;
    }
};
} // namespace

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    std::vector<FuzzInput> seeds;
    // Each client's request, then a reply of every code of its family with a short payload, then
    // time passing.
    for (uint8_t family = 0; family < 4; ++family)
    {
        CFuzzInputWriter seed;
        seed.U8(5).U8(0); // the port opens
        for (uint8_t request = 0; request < 8; ++request)
            seed.U8(2).U8(request);
        seed.U8(3);
        for (uint8_t code = 0; code < 24; ++code)
            seed.U8(0).U8(family).U8(family == 1 ? 1 : 0).U8(code).U8(4).U32BE(0x00010203);
        seed.U8(4).U8(21);
        seeds.push_back(seed.Get());
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x8000)
        return 0;
    CManualTimerFactory clock;
    CDruvoTestPort port;
    CQuiet listener;
    OP::Ctrl::CCtrlProtocol ctrl(&port, &listener);
    OP::UI::CUIProtocol ui(&port, &listener);
    OP::MIDIX::CMIDIX midix(&port, &listener);
    OP::InstrCtrl::CInstrCtrl instrCtrl(&port, &listener);

    SReader in{data, size};
    while (in.More())
    {
        switch (in.Byte() % 6)
        {
        case 0:
        {
            const int family = Families[in.Byte() % 4];
            const uint32_t version = in.Byte();
            const uint32_t code = in.Byte();
            size_t n = in.Byte();
            const uint8_t* payload = in.Take(n);
            port.Deliver(Frame(family, version, code, payload, n));
            break;
        }
        case 1:
        {
            size_t n = in.Byte();
            const uint8_t* bytes = in.Take(n);
            port.Deliver(std::vector<uint8_t>(bytes, bytes + n));
            break;
        }
        case 2:
            switch (in.Byte() % 8)
            {
            case 0:
                ctrl.QryProtocol();
                break;
            // Crashes are sought; what the clients answer is not.
            case 1:
                ui.ReqBegin();
                break;
            case 2:
                ui.QryInfo();
                break;
            case 3:
                static_cast<void>(ui.SendText("text"));
                break;
            case 4:
                ui.ReqEnd();
                break;
            case 5:
                midix.UpstreamEnable(true);
                break;
            case 6:
                instrCtrl.StrokePlayedEnable(true);
                break;
            default:
                static_cast<void>(ui.SendProgress(50));
                break;
            }
            break;
        case 3:
            for (Druvo::Port::CProtocolBase* protocol :
                 std::initializer_list<Druvo::Port::CProtocolBase*>{&ctrl, &ui, &midix, &instrCtrl})
                protocol->OnSendComplete(port.m_nextSequence - 1);
            break;
        case 4:
            clock.Advance(1000 * in.Byte());
            break;
        default:
            switch (in.Byte() % 3)
            {
            case 0:
                port.NotifyOpened();
                break;
            case 1:
                port.NotifyClosed();
                break;
            default:
                port.NotifyError({Druvo::Port::PortOk + 5, 5});
                break;
            }
            break;
        }
    }
    // Silence from the instrument: every request still waiting ends by its timer.
    clock.Advance(30000);
    clock.Advance(30000);
    if (clock.GetRunningCount() != 0 || ui.GetState() == OP::UI::CUIProtocol::StateBegin ||
        ui.GetState() == OP::UI::CUIProtocol::StateEnd)
    {
        std::fprintf(stderr, "a request waits for ever (display state %d, timers %d)\n", ui.GetState(),
                     clock.GetRunningCount());
        __builtin_trap();
    }
    return 0;
}
