#pragma once

#include "druvo/Port/CodedMsg.h"
#include "druvo/Port/FieldMsg.h"

#include <wx/string.h>

#include <array>
#include <cstdint>

namespace Druvo::Protocol::InstrCtrl
{
// The instrument-control protocol: selects the sound engine's instrument by name, reads and sets
// instrument and per-note parameters, and reports every stroke the instrument plays.
constexpr int ProtocolId = 10;
constexpr int ProtocolVersion = 2;

// Message codes of the family.
enum ECode : int
{
    CodeReqSetInstr = 0,
    CodeAckSetInstr = 1,
    CodeQryGetInstr = 2,
    CodeRpyGetInstr = 3,
    CodeReqSetInstrParam = 4,
    CodeAckSetInstrParam = 5,
    CodeQryGetInstrParam = 6,
    CodeRpyGetInstrParam = 7,
    CodeReqSetNoteParam = 8,
    CodeAckSetNoteParam = 9,
    CodeQryGetNoteParam = 10,
    CodeRpyGetNoteParam = 11,
    CodeReqSetNoteParamMap = 12,
    CodeAckSetNoteParamMap = 13,
    CodeQryGetNoteParamMap = 14,
    CodeRpyGetNoteParamMap = 15,
    CodeReqStrokeEnable = 16,
    CodeAckStrokeEnable = 17,
    CodeStroke = 256, // sent by the instrument on its own once stroke reports are on
};

// An instrument name travels with at most 65 bytes; a reader keeps at most 64 of them.
constexpr uint32_t MaxNameBytes = 65;
constexpr uint32_t NameReadBufferBytes = 65; // 64 characters and the NUL
// A note-parameter map has one value per note 0 .. 127.
constexpr size_t NoteCount = 128;
// Defaults of message objects before they are read or filled in.
constexpr uint8_t DefaultResult = 3;
constexpr uint8_t DefaultNoteParameter = 2;

using NoteValues = std::array<int32_t, NoteCount>;

// Every message writes its header, its fields in order and the trailer (Write returns the frame
// length), and reads them back from a received frame (Read returns the bytes consumed); both give
// -1 when the buffer or frame ended first. Numbers are 32-bit big-endian unless marked as a byte;
// every reply starts with a result byte, 0 for success.

// Messages without fields.
using CEmptyBase = Port::CFieldMsg;

// Replies that carry only the result byte.
class CAckBase : public Port::CFieldMsg
{
  public:
    using CFieldMsg::CFieldMsg;

    uint8_t m_result = DefaultResult;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

// Replies with the result byte and one 32-bit value.
class CValueReplyBase : public Port::CFieldMsg
{
  public:
    using CFieldMsg::CFieldMsg;

    uint8_t m_result = DefaultResult;
    int32_t m_value = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

// Requests that carry one parameter byte (and, for the map queries, nothing else).
class CParameterBase : public Port::CFieldMsg
{
  public:
    CParameterBase(Port::CProtocolBase* protocol, int code, uint8_t parameter)
        : CFieldMsg(protocol, code), m_parameter(parameter)
    {
    }

    uint8_t m_parameter;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

// Selects the instrument by name: sends the name's first 65 characters (Windows-1252); reading keeps
// the first 64.
class CReqSetInstr : public Port::CFieldMsg
{
  public:
    explicit CReqSetInstr(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeReqSetInstr) {}

    wxString m_name;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

using CAckSetInstr = Port::CCodedMsg<CAckBase, CodeAckSetInstr>;

using CQryGetInstr = Port::CCodedMsg<CEmptyBase, CodeQryGetInstr>;

// The selected instrument: result byte, name.
class CRpyGetInstr : public Port::CFieldMsg
{
  public:
    explicit CRpyGetInstr(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeRpyGetInstr) {}

    uint8_t m_result = DefaultResult;
    wxString m_name;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

// Parameter byte, 32-bit value.
class CReqSetInstrParam : public Port::CFieldMsg
{
  public:
    explicit CReqSetInstrParam(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeReqSetInstrParam) {}

    uint8_t m_parameter = 0;
    int32_t m_value = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

using CAckSetInstrParam = Port::CCodedMsg<CAckBase, CodeAckSetInstrParam>;

class CQryGetInstrParam : public CParameterBase
{
  public:
    explicit CQryGetInstrParam(Port::CProtocolBase* protocol) : CParameterBase(protocol, CodeQryGetInstrParam, 0) {}
};

using CRpyGetInstrParam = Port::CCodedMsg<CValueReplyBase, CodeRpyGetInstrParam>;

// Note byte, parameter byte, 32-bit value.
class CReqSetNoteParam : public Port::CFieldMsg
{
  public:
    explicit CReqSetNoteParam(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeReqSetNoteParam) {}

    uint8_t m_note = 0;
    uint8_t m_parameter = DefaultNoteParameter;
    int32_t m_value = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

using CAckSetNoteParam = Port::CCodedMsg<CAckBase, CodeAckSetNoteParam>;

// Note byte, parameter byte.
class CQryGetNoteParam : public Port::CFieldMsg
{
  public:
    explicit CQryGetNoteParam(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeQryGetNoteParam) {}

    uint8_t m_note = 0;
    uint8_t m_parameter = DefaultNoteParameter;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

using CRpyGetNoteParam = Port::CCodedMsg<CValueReplyBase, CodeRpyGetNoteParam>;

// Parameter byte, then 128 32-bit values, one per note 0 .. 127.
class CReqSetNoteParamMap : public Port::CFieldMsg
{
  public:
    explicit CReqSetNoteParamMap(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeReqSetNoteParamMap) {}

    uint8_t m_parameter = DefaultNoteParameter;
    NoteValues m_values{};

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

using CAckSetNoteParamMap = Port::CCodedMsg<CAckBase, CodeAckSetNoteParamMap>;

class CQryGetNoteParamMap : public CParameterBase
{
  public:
    explicit CQryGetNoteParamMap(Port::CProtocolBase* protocol)
        : CParameterBase(protocol, CodeQryGetNoteParamMap, DefaultNoteParameter)
    {
    }
};

// Result byte, then 128 32-bit values, one per note 0 .. 127.
class CRpyGetNoteParamMap : public Port::CFieldMsg
{
  public:
    explicit CRpyGetNoteParamMap(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeRpyGetNoteParamMap) {}

    uint8_t m_result = DefaultResult;
    NoteValues m_values{};

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

// Switches stroke reports on or off.
using CReqStrokeEnable = Port::CCodedMsg<Port::CSwitchMsg, CodeReqStrokeEnable>;

using CAckStrokeEnable = Port::CCodedMsg<CAckBase, CodeAckStrokeEnable>;

// A stroke (sample) the instrument played: kind byte, two more bytes, four 32-bit numbers.
class CStroke : public Port::CFieldMsg
{
  public:
    explicit CStroke(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeStroke) {}

    uint8_t m_kind = 0;
    uint8_t m_byte2 = 0;
    uint8_t m_byte3 = 0;
    std::array<int32_t, 4> m_numbers{};

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};
} // namespace Druvo::Protocol::InstrCtrl
