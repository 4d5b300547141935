#pragma once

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

// Switches the note reports on or off: one byte, 1 or 0 (any non-zero byte reads as on).
class CReqUpstreamEnable : public Port::CFieldMsg
{
  public:
    explicit CReqUpstreamEnable(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeReqUpstreamEnable) {}

    bool m_isEnabled = false;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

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

class CAckUpstreamEnable : public CAckBase
{
  public:
    explicit CAckUpstreamEnable(Port::CProtocolBase* protocol) : CAckBase(protocol, CodeAckUpstreamEnable) {}
};

// A note played on the instrument.
class CNoteOn : public CNoteBase
{
  public:
    explicit CNoteOn(Port::CProtocolBase* protocol) : CNoteBase(protocol, CodeNoteOn) {}
};

// A note for the instrument to play.
class CReqNoteOn : public CNoteBase
{
  public:
    explicit CReqNoteOn(Port::CProtocolBase* protocol) : CNoteBase(protocol, CodeReqNoteOn) {}
};

class CAckNoteOn : public CAckBase
{
  public:
    explicit CAckNoteOn(Port::CProtocolBase* protocol) : CAckBase(protocol, CodeAckNoteOn) {}
};

// A note released on the instrument.
class CNoteOff : public CNoteBase
{
  public:
    explicit CNoteOff(Port::CProtocolBase* protocol) : CNoteBase(protocol, CodeNoteOff) {}
};

// A note for the instrument to release.
class CReqNoteOff : public CNoteBase
{
  public:
    explicit CReqNoteOff(Port::CProtocolBase* protocol) : CNoteBase(protocol, CodeReqNoteOff) {}
};

class CAckNoteOff : public CAckBase
{
  public:
    explicit CAckNoteOff(Port::CProtocolBase* protocol) : CAckBase(protocol, CodeAckNoteOff) {}
};
} // namespace Druvo::Protocol::MIDIX
