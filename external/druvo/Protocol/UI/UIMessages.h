#pragma once

#include "druvo/Port/CodedMsg.h"
#include "druvo/Port/FieldMsg.h"

#include <wx/string.h>

#include <array>
#include <cstdint>

namespace Druvo::Protocol::UI
{
// The display protocol: the program takes the instrument's display over, shows its own texts and a
// progress value, and gives the display back.
constexpr int ProtocolId = 6;
constexpr int ProtocolVersion = 1;

// Message codes of the family.
enum ECode : int
{
    CodeReqBegin = 0,
    CodeAckBegin = 1,
    CodeReqEnd = 2,
    CodeAckEnd = 3,
    CodeQryInfo = 4,
    CodeRpyInfo = 5,
    CodeReqText = 6,
    CodeReqProgress = 7,
    CodeCount = 8,
};

// An info reply describes at most this many display elements; further ones are not read.
constexpr uint32_t MaxElements = 8;
// A text travels with at most 33 bytes; a reader keeps at most 32 of them.
constexpr uint32_t MaxTextBytes = 33;
constexpr uint32_t TextReadBufferBytes = 33; // 32 characters and the NUL

// One element of the instrument's display, as the info reply describes it.
struct SElement
{
    uint8_t kind = 0;     // not interpreted by the program
    uint8_t mode = 0;     // above 1: progress values go with flag 1
    uint8_t capacity = 0; // characters a text shown on it may have
};

// Every message writes its header, its fields in order and the trailer (Write returns the frame
// length), and reads them back from a received frame (Read returns the bytes consumed); both give
// -1 when the buffer or frame ended first. Numbers are 32-bit big-endian unless marked as a byte.

// Requests with no fields: the header and the trailer only.
using CEmptyBase = Port::CFieldMsg;

// Acknowledgements share one layout: a 32-bit result, 0 for success.
class CAckBase : public Port::CFieldMsg
{
  public:
    using CFieldMsg::CFieldMsg;

    int32_t m_result = 1;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

using CReqBegin = Port::CCodedMsg<CEmptyBase, CodeReqBegin>;
using CAckBegin = Port::CCodedMsg<CAckBase, CodeAckBegin>;
using CReqEnd = Port::CCodedMsg<CEmptyBase, CodeReqEnd>;
using CAckEnd = Port::CCodedMsg<CAckBase, CodeAckEnd>;
using CQryInfo = Port::CCodedMsg<CEmptyBase, CodeQryInfo>;

// What the display offers: a 32-bit result, a count byte, then three bytes (kind, mode, capacity)
// for each of the first min(count, 8) elements.
// Writes at most 8 elements and a count that matches them; reading keeps the first 8 elements of a
// longer list, and a frame too short for the elements it keeps is a bad frame.
class CRpyInfo : public Port::CFieldMsg
{
  public:
    explicit CRpyInfo(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeRpyInfo) {}

    int32_t m_result = 1;
    uint32_t m_count = 0; // 0 .. 8
    std::array<SElement, MaxElements> m_elements{};

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
    void Refused() override { m_count = 0; }
};

// A text for one element: element byte, two zero bytes, the text as a string field.
// Sends the text's first 33 characters (Windows-1252); reading keeps the first 32.
class CReqText : public Port::CFieldMsg
{
  public:
    explicit CReqText(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeReqText) {}

    uint8_t m_element = 0;
    wxString m_text;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

// A progress value for one element: element, flag, a zero byte and the value, one byte each.
class CReqProgress : public Port::CFieldMsg
{
  public:
    explicit CReqProgress(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeReqProgress) {}

    uint8_t m_element = 0;
    uint8_t m_flag = 0;
    uint8_t m_value = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};
} // namespace Druvo::Protocol::UI
