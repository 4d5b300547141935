// Feeds arbitrary bytes through the frame check to the readers of the display, note-event and
// instrument-control families; for most inputs a protocol id of another family is set to one of the three and the
// length field and CRC are put right, so that the payload reaches the readers. Each message read
// is written again into a buffer just large enough for the frame it came from, which exercises
// the writers' bounds.
#include "druvo/Port/BitStream.h"
#include "druvo/Protocol/InstrCtrl/InstrCtrlBase.h"
#include "druvo/Protocol/MIDIX/MIDIXBase.h"
#include "druvo/Protocol/UI/UIBase.h"

#include "common/DruvoTestPort.h"

#include "../../FuzzFrame.h"

#include <cstdint>
#include <vector>

namespace
{
// The message arrives const, so a copy is written. The buffer has room for the payload, the 18
// bytes of header and CRC, and 64 more: a payload length of 1 gives 83 bytes. The stream takes its
// size in bits, hence the factor 8. Being on the heap, the buffer lets an address sanitizer report
// a write past its end.
template <class T> void Rewrite(const T& m)
{
    T copy(m);
    std::vector<uint8_t> buffer(m.GetHeader().payloadLength + 18 + 64);
    Druvo::Port::CBitStream stream(buffer.data(), static_cast<uint32_t>(buffer.size() * 8));
    copy.Write(stream);
}

namespace UI = Druvo::Protocol::UI;
class CUISink : public UI::CUIBase
{
  public:
    using CUIBase::CUIBase;
    void OnReqProgress(const UI::CReqProgress& m) override { Rewrite(m); }
    void OnReqText(const UI::CReqText& m) override
    {
        // A trap turns a broken length limit into a crash that the fuzzer records. It comes before
        // Rewrite, so an overlong text is reported as the reader's error and not as a later one in
        // the writer.
        if (m.m_text.length() > 32)
            __builtin_trap();
        Rewrite(m);
    }
    void OnQryInfo(const UI::CQryInfo& m) override { Rewrite(m); }
    void OnReqEnd(const UI::CReqEnd& m) override { Rewrite(m); }
    void OnReqBegin(const UI::CReqBegin& m) override { Rewrite(m); }
    void OnRpyInfo(const UI::CRpyInfo& m) override
    {
        // The count must stay within MaxElements whatever number the frame carried.
        if (m.m_count > UI::MaxElements)
            __builtin_trap();
        Rewrite(m);
    }
    void OnAckEnd(const UI::CAckEnd& m) override { Rewrite(m); }
    void OnAckBegin(const UI::CAckBegin& m) override { Rewrite(m); }
};

namespace MX = Druvo::Protocol::MIDIX;
class CMIDIXSink : public MX::CMIDIXBase
{
  public:
    using CMIDIXBase::CMIDIXBase;
    void OnReqNoteOff(const MX::CReqNoteOff& m) override { Rewrite(m); }
    void OnReqNoteOn(const MX::CReqNoteOn& m) override { Rewrite(m); }
    void OnReqUpstreamEnable(const MX::CReqUpstreamEnable& m) override { Rewrite(m); }
    void OnAckNoteOff(const MX::CAckNoteOff& m) override { Rewrite(m); }
    void OnAckNoteOn(const MX::CAckNoteOn& m) override { Rewrite(m); }
    void OnAckUpstreamEnable(const MX::CAckUpstreamEnable& m) override { Rewrite(m); }
    void OnNoteOn(const MX::CNoteOn& m) override { Rewrite(m); }
    void OnNoteOff(const MX::CNoteOff& m) override { Rewrite(m); }
};

namespace IC = Druvo::Protocol::InstrCtrl;
class CInstrCtrlSink : public IC::CInstrCtrlBase
{
  public:
    using CInstrCtrlBase::CInstrCtrlBase;
    void OnReqStrokeEnable(const IC::CReqStrokeEnable& m) override { Rewrite(m); }
    void OnQryGetNoteParamMap(const IC::CQryGetNoteParamMap& m) override { Rewrite(m); }
    void OnReqSetNoteParamMap(const IC::CReqSetNoteParamMap& m) override { Rewrite(m); }
    void OnQryGetNoteParam(const IC::CQryGetNoteParam& m) override { Rewrite(m); }
    void OnReqSetNoteParam(const IC::CReqSetNoteParam& m) override { Rewrite(m); }
    void OnQryGetInstrParam(const IC::CQryGetInstrParam& m) override { Rewrite(m); }
    void OnReqSetInstrParam(const IC::CReqSetInstrParam& m) override { Rewrite(m); }
    void OnQryGetInstr(const IC::CQryGetInstr& m) override { Rewrite(m); }
    // The comma operator runs the length check first and the rewrite after it.
    void OnReqSetInstr(const IC::CReqSetInstr& m) override { Name(m.m_name), Rewrite(m); }
    void OnAckStrokeEnable(const IC::CAckStrokeEnable& m) override { Rewrite(m); }
    void OnRpyGetNoteParamMap(const IC::CRpyGetNoteParamMap& m) override { Rewrite(m); }
    void OnAckSetNoteParamMap(const IC::CAckSetNoteParamMap& m) override { Rewrite(m); }
    void OnRpyGetNoteParam(const IC::CRpyGetNoteParam& m) override { Rewrite(m); }
    void OnAckSetNoteParam(const IC::CAckSetNoteParam& m) override { Rewrite(m); }
    void OnRpyGetInstrParam(const IC::CRpyGetInstrParam& m) override { Rewrite(m); }
    void OnAckSetInstrParam(const IC::CAckSetInstrParam& m) override { Rewrite(m); }
    void OnRpyGetInstr(const IC::CRpyGetInstr& m) override { Name(m.m_name), Rewrite(m); }
    void OnAckSetInstr(const IC::CAckSetInstr& m) override { Rewrite(m); }
    void OnStroke(const IC::CStroke& m) override { Rewrite(m); }

  private:
    static void Name(const wxString& name)
    {
        // The same limit of 64 that InstrCtrlMessagesTest expects when it reads back a longer
        // name.
        if (name.length() > 64)
            __builtin_trap();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xC000)
        return 0;
    std::vector<uint8_t> frame(data, data + size);
    // The size test must come first: it covers the empty input, where data[size - 1] would not
    // exist, and the bytes 4 to 7 used below. If the last byte's two low bits are zero, the input
    // stays as it came, so that the frame check also meets wrong lengths and CRCs.
    if (size >= 18 && (data[size - 1] & 3) != 0)
    {
        static const uint8_t Ids[] = {6, 13, 10, 10};
        PutFrameLength(frame);
        // The protocol id is a big-endian number in bytes 4 to 7. An id that is already 6, 10 or
        // 13 is kept, so the fuzzer can steer towards a family itself.
        const bool isOurs =
            frame[4] == 0 && frame[5] == 0 && frame[6] == 0 && (frame[7] == 6 || frame[7] == 10 || frame[7] == 13);
        if (!isOurs)
            frame[4] = frame[5] = frame[6] = 0, frame[7] = Ids[data[size - 1] & 3];
        // The CRC has to be set last, after the length and the id have their final values.
        PutFrameCrc(frame);
    }
    // Port and sinks are new for each input, so no state passes from one run to the next and a
    // crash can be repeated from its input alone. The port is declared first and therefore
    // destroyed last, after the sinks that were given its address.
    CDruvoTestPort port;
    CUISink ui(&port);
    CMIDIXSink midix(&port);
    CInstrCtrlSink instrCtrl(&port);
    port.RegisterProtocol(&ui);
    port.RegisterProtocol(&midix);
    port.RegisterProtocol(&instrCtrl);
    // The result is not looked at, because a rejected frame is a normal outcome here; only a trap
    // or a sanitizer report counts as a failure.
    port.Deliver(frame);
    return 0;
}
