#include "druvo/Protocol/UI/UIMessages.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/StringField.h"

#include <algorithm>

namespace Druvo::Protocol::UI
{
using Port::CBitStream;

// Bytes of one display element in an info reply.
constexpr uint32_t ElementBytes = 3;

int CAckBase::Write(CBitStream& s)
{
    WriteHeader(s, m_code);
    s.WriteS32(m_result);
    return WriteTrailer(s);
}

int CAckBase::Read(CBitStream& s)
{
    ReadHeader(s, m_code);
    m_result = s.ReadS32();
    return ReadTrailer(s);
}

int CRpyInfo::Write(CBitStream& s)
{
    WriteHeader(s, CodeRpyInfo);
    const uint32_t count = std::min(m_count, MaxElements);
    s.WriteS32(m_result);
    s.WriteU8(static_cast<uint8_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        s.WriteU8(m_elements[i].kind);
        s.WriteU8(m_elements[i].mode);
        s.WriteU8(m_elements[i].capacity);
    }
    return WriteTrailer(s);
}

int CRpyInfo::Read(CBitStream& s)
{
    ReadHeader(s, CodeRpyInfo);
    m_result = s.ReadS32();
    m_count = std::min<uint32_t>(s.ReadU8(), MaxElements);
    m_elements.fill(SElement{});
    if (!HasFieldBytes(s, ElementBytes * m_count))
    {
        m_count = 0;
        return RejectFrame(s);
    }
    for (uint32_t i = 0; i < m_count; ++i)
    {
        m_elements[i].kind = s.ReadU8();
        m_elements[i].mode = s.ReadU8();
        m_elements[i].capacity = s.ReadU8();
    }
    return ReadTrailer(s);
}

int CReqText::Write(CBitStream& s)
{
    WriteHeader(s, CodeReqText);
    s.WriteU8(m_element);
    s.WriteU8(0);
    s.WriteU8(0);
    Port::WriteString(MaxTextBytes, m_text, s);
    return WriteTrailer(s);
}

int CReqText::Read(CBitStream& s)
{
    ReadHeader(s, CodeReqText);
    m_element = s.ReadU8();
    s.ReadU8();
    s.ReadU8();
    m_text = Port::ReadStringText(s, TextReadBufferBytes);
    return ReadTrailer(s);
}

int CReqProgress::Write(CBitStream& s)
{
    WriteHeader(s, CodeReqProgress);
    s.WriteU8(m_element);
    s.WriteU8(m_flag);
    s.WriteU8(0);
    s.WriteU8(m_value);
    return WriteTrailer(s);
}

int CReqProgress::Read(CBitStream& s)
{
    ReadHeader(s, CodeReqProgress);
    m_element = s.ReadU8();
    m_flag = s.ReadU8();
    s.ReadU8();
    m_value = s.ReadU8();
    return ReadTrailer(s);
}
} // namespace Druvo::Protocol::UI
