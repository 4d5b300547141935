#pragma once

#include "druvo/Port/CodedMsg.h"
#include "druvo/Port/FieldMsg.h"

#include <cstdint>

namespace Druvo::Protocol::MIDIX
{
// The note-event protocol: once the upstream direction is on, the instrument reports every note
// played on it.
constexpr int ProtocolId = 13;
constexpr int ProtocolVersion = 0;

// Message codes of the family.
enum ECode : int
{
    CodeReqUpstreamEnable = 0,
    CodeAckUpstreamEnable = 1,
    CodeNoteOn = 2,
    CodeReqNoteOn = 3,
    CodeAckNoteOn = 4,
    CodeNoteOff = 5,
    CodeReqNoteOff = 6,
    CodeAckNoteOff = 7,
    CodeCount = 8,
};

// Every message writes its header, its fields in order and the trailer (Write returns the frame
// length), and reads them back from a received frame (Read returns the bytes consumed); both give
// -1 when the buffer or frame ended first. Numbers are 32-bit big-endian unless marked as a byte.

// Switches the note reports on or off.
using CReqUpstreamEnable = Port::CCodedMsg<Port::CSwitchMsg, CodeReqUpstreamEnable>;

// Acknowledgements share one layout: a 32-bit result, 0 for success.
class CAckBase : public Port::CFieldMsg
{
  public:
    using CFieldMsg::CFieldMsg;

    int32_t m_result = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

// Note messages share one layout: three 32-bit numbers. The program passes on the second (the
// note number) and the third.
class CNoteBase : public Port::CFieldMsg
{
  public:
    using CFieldMsg::CFieldMsg;

    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    int32_t m_value3 = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

using CAckUpstreamEnable = Port::CCodedMsg<CAckBase, CodeAckUpstreamEnable>;
using CNoteOn = Port::CCodedMsg<CNoteBase, CodeNoteOn>;       // a note played on the instrument
using CReqNoteOn = Port::CCodedMsg<CNoteBase, CodeReqNoteOn>; // a note for the instrument to play
using CAckNoteOn = Port::CCodedMsg<CAckBase, CodeAckNoteOn>;
using CNoteOff = Port::CCodedMsg<CNoteBase, CodeNoteOff>;       // a note released on the instrument
using CReqNoteOff = Port::CCodedMsg<CNoteBase, CodeReqNoteOff>; // a note for the instrument to release
using CAckNoteOff = Port::CCodedMsg<CAckBase, CodeAckNoteOff>;
} // namespace Druvo::Protocol::MIDIX
