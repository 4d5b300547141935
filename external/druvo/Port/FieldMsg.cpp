/*
 * Runs one list of fields for both writing and reading a message. Write and Read handle the header
 * first, because its result decides whether the Var fields use their 7-bit forms, then call the
 * virtual CodeFields with a coder for their direction and finish with the trailer. Field calls
 * return no error: an overrun stays marked in the stream and comes out as -1 from the trailer
 * step.
 */
#include "druvo/Port/FieldMsg.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/StringField.h"

#include <wx/string.h>

namespace Druvo::Port
{
void CFieldCoder::S32(int32_t& value)
{
    if (m_isWriting)
        m_stream.WriteS32(value);
    else
        value = m_stream.ReadS32();
}

void CFieldCoder::U32(uint32_t& value)
{
    if (m_isWriting)
        m_stream.WriteU32(value);
    else
        value = m_stream.ReadU32();
}

void CFieldCoder::U8(uint8_t& value)
{
    if (m_isWriting)
        m_stream.WriteU8(value);
    else
        value = m_stream.ReadU8();
}

void CFieldCoder::Var8(uint8_t& value)
{
    if (m_isWriting)
        m_is7Bit ? Write7U8(m_stream, value) : m_stream.WriteU8(value);
    else
        value = m_is7Bit ? Read7U8(m_stream) : m_stream.ReadU8();
}

void CFieldCoder::Var16(uint16_t& value)
{
    if (m_isWriting)
        m_is7Bit ? Write7U16(m_stream, value) : m_stream.WriteU16(value);
    else
        value = m_is7Bit ? Read7U16(m_stream) : m_stream.ReadU16();
}

void CFieldCoder::Var32(uint32_t& value)
{
    if (m_isWriting)
        m_is7Bit ? Write7U32(m_stream, value) : m_stream.WriteU32(value);
    else
        value = m_is7Bit ? Read7U32(m_stream) : m_stream.ReadU32();
}

void CFieldCoder::Flag(bool& value)
{
    if (m_isWriting)
        m_stream.WriteU8(value ? 1 : 0);
    else
        value = m_stream.ReadU8() != 0;
}

void CFieldCoder::Reserved()
{
    // The byte is consumed even though its value is dropped, so the fields after it keep their
    // positions.
    if (m_isWriting)
        m_stream.WriteU8(0);
    else
        m_stream.ReadU8();
}

void CFieldCoder::Text(wxString& value, uint32_t maxBytes, uint32_t readBufferBytes)
{
    if (m_isWriting)
        WriteString(maxBytes, value, m_stream);
    else
        value = ReadStringText(m_stream, readBufferBytes);
}

bool CFieldCoder::Holds(uint64_t bytes)
{
    if (m_isWriting || HasFieldBytesLeft(m_stream, bytes))
        return true;
    // Only noted here; Read acts on it after CodeFields returns.
    m_isRefused = true;
    return false;
}

int CFieldMsg::Write(CBitStream& stream)
{
    const bool is7Bit = WriteHeader(stream, m_code);
    CFieldCoder coder(stream, true, is7Bit);
    CodeFields(coder);
    return WriteTrailer(stream);
}

int CFieldMsg::Read(CBitStream& stream)
{
    const bool is7Bit = ReadHeader(stream, m_code);
    CFieldCoder coder(stream, false, is7Bit);
    CodeFields(coder);
    // A refused frame skips its trailer. The -1 keeps Dispatch from calling the handler, and the
    // overrun mark makes ParseFrame return PortBufferSizeError.
    if (coder.IsRefused())
    {
        Refused();
        return RejectFrame(stream);
    }
    return ReadTrailer(stream);
}
} // namespace Druvo::Port
