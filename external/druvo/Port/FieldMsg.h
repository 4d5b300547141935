#pragma once

#include "druvo/Port/MsgBase.h"

#include <cstdint>

class wxString;

namespace Druvo::Port
{
class CBitStream;

// Writes or reads the fields of one message in wire order: one list of fields serves both
// directions, so a field is never written in one order and read in another. Numbers are
// big-endian. Reads never run past the frame: a field that does not fit marks the stream overrun.
class CFieldCoder
{
  public:
    CFieldCoder(CBitStream& stream, bool isWriting, bool is7Bit = false)
        : m_stream(stream), m_isWriting(isWriting), m_is7Bit(is7Bit)
    {
    }

    bool IsWriting() const { return m_isWriting; }

    void S32(int32_t& value);
    void U32(uint32_t& value);
    void U8(uint8_t& value);
    // Unsigned numbers in the forms the frame's header chose: plain, or (7-bit forms) an 8-bit value
    // as value AND 0x7F, a 16-bit one in 3 bytes, a 32-bit one in 5.
    void Var8(uint8_t& value);
    void Var16(uint16_t& value);
    void Var32(uint32_t& value);
    // A byte: written as 0 or 1, read as true for any non-zero value.
    void Flag(bool& value);
    // A byte that carries nothing: written as 0, read and dropped.
    void Reserved();
    // A string field: at most maxBytes written, at most readBufferBytes - 1 kept when read.
    void Text(wxString& value, uint32_t maxBytes, uint32_t readBufferBytes);
    // Before the entries of a declared count: whether bytes more field bytes are left before the
    // trailer. When reading and they are not, the frame is refused (see CFieldMsg) and false is
    // returned; the caller reads no entry then.
    bool Holds(uint64_t bytes);
    bool IsRefused() const { return m_isRefused; }

  protected:
    CBitStream& m_stream;

  private:
    bool m_isWriting;
    bool m_is7Bit;
    bool m_isRefused = false;
};

// A message whose Write and Read both come from its CodeFields list: header, the fields, trailer;
// without fields it is the header and the trailer only (requests such as begin and end).
// A frame that declares more entries than it holds is refused as a bad frame (Refused resets what
// was read of it).
class CFieldMsg : public CMsgBase
{
  public:
    CFieldMsg(CProtocolBase* protocol, int code) : CMsgBase(protocol), m_code(code) {}
    int Write(CBitStream& stream) final;
    int Read(CBitStream& stream) final;
    int GetCode() const { return m_code; }

  protected:
    // The fields in wire order; none by default.
    virtual void CodeFields(CFieldCoder&) {}
    virtual void Refused() {}

  private:
    int m_code;
};

// A request that switches reports of the instrument on or off: one byte, 1 or 0 (any non-zero byte
// reads as on). Several families have one.
class CSwitchMsg : public CFieldMsg
{
  public:
    using CFieldMsg::CFieldMsg;

    bool m_isEnabled = false;

  protected:
    void CodeFields(CFieldCoder& coder) override { coder.Flag(m_isEnabled); }
};
} // namespace Druvo::Port
