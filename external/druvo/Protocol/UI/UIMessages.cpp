/*
 * Lays out the display messages' fields, with one function per layout for both writing and
 * reading; only the element list needs to know the direction.
 */
#include "druvo/Protocol/UI/UIMessages.h"

#include <algorithm>

namespace Druvo::Protocol::UI
{
// Bytes of one display element in an info reply.
constexpr uint32_t ElementBytes = 3;

void CAckBase::CodeFields(Port::CFieldCoder& coder)
{
    coder.S32(m_result);
}

void CRpyInfo::CodeFields(Port::CFieldCoder& coder)
{
    coder.S32(m_result);
    auto count = static_cast<uint8_t>(std::min(m_count, MaxElements));
    coder.U8(count);
    const uint32_t entries = std::min<uint32_t>(count, MaxElements);
    // When reading, count now holds the frame's byte: 12 gives 8 entries. Clearing the array keeps
    // elements of an earlier read from showing behind a shorter list.
    if (!coder.IsWriting())
    {
        m_count = entries;
        m_elements.fill(SElement{});
    }
    // Tested as a whole before the first element is coded: 8 entries need 24 bytes.
    if (!coder.Holds(ElementBytes * entries))
        return;
    for (uint32_t i = 0; i < entries; ++i)
    {
        coder.U8(m_elements[i].kind);
        coder.U8(m_elements[i].mode);
        coder.U8(m_elements[i].capacity);
    }
}

void CReqText::CodeFields(Port::CFieldCoder& coder)
{
    coder.U8(m_element);
    coder.Reserved();
    coder.Reserved();
    coder.Text(m_text, MaxTextBytes, TextReadBufferBytes);
}

void CReqProgress::CodeFields(Port::CFieldCoder& coder)
{
    coder.U8(m_element);
    coder.U8(m_flag);
    coder.Reserved();
    coder.U8(m_value);
}
} // namespace Druvo::Protocol::UI
