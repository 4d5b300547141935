/*
 * Lays out the fields of the control messages on the wire. Each CodeFields serves both directions:
 * the coder either writes the members or fills them, so the order of the calls is the wire format.
 * Only the protocol table and the reboot mode need to know which direction is running.
 */
#include "druvo/Protocol/Ctrl/CtrlMessages.h"

#include <algorithm>

namespace Druvo::Protocol::Ctrl
{
// Takes 14 bytes in the plain form (1+1+2+1+1+2+2+4) and 18 in the 7-bit form (1+1+3+1+1+3+3+5).
void CRpyVersion::CodeFields(Port::CFieldCoder& coder)
{
    coder.Var8(m_field1);
    coder.Var8(m_field2);
    coder.Var16(m_field3);
    coder.Var8(m_field4);
    coder.Var8(m_field5);
    coder.Var16(m_field6);
    coder.Var16(m_field7);
    coder.Var32(m_field8);
}

void CRpyProtocol::Clear()
{
    m_present.fill(false);
    m_version.fill(0);
}

// An id outside the table is ignored; setting the same id again replaces its version.
void CRpyProtocol::SetProtocol(int id, int version)
{
    if (id < 0 || id >= Port::ProtocolCount)
        return;
    m_present[id] = true;
    m_version[id] = version;
}

// With ids 7 and 12 present in versions 0 and 10, the plain form is the bytes 2, 7, 0, 12, 10.
// Reading clears the table first, so a frame that ends too early leaves no entries from before.
void CRpyProtocol::CodeFields(Port::CFieldCoder& coder)
{
    // At most 15 entries, so the count is the same byte in either form.
    uint8_t count = 0;
    if (coder.IsWriting())
        count = static_cast<uint8_t>(std::count(m_present.begin(), m_present.end(), true));
    else
        Clear();
    coder.Var8(count);
    // Two bytes per entry must be there before any entry is taken.
    if (!coder.Holds(2ull * count))
        return;
    if (coder.IsWriting())
    {
        for (int id = 0; id < Port::ProtocolCount; ++id)
        {
            if (!m_present[id])
                continue;
            auto wireId = static_cast<uint8_t>(id);
            // Only the low byte travels: a stored version of 300 is sent as 44.
            auto version = static_cast<uint8_t>(m_version[id] & 0xFF);
            coder.Var8(wireId);
            coder.Var8(version);
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t id = 0;
        uint8_t version = 0;
        coder.Var8(id);
        coder.Var8(version);
        if (id < Port::ProtocolCount)
            SetProtocol(id, version);
    }
}

void CReqReboot::CodeFields(Port::CFieldCoder& coder)
{
    // Sent as value AND 0x7F whatever the form.
    uint8_t mode = static_cast<uint8_t>(m_mode & 0x7F);
    // Writing goes through the masked copy, so m_mode keeps its full value (0x85 is sent as 0x05);
    // reading fills m_mode directly.
    coder.Var8(coder.IsWriting() ? mode : m_mode);
}

void CReqBoot::CodeFields(Port::CFieldCoder& coder)
{
    coder.Var32(m_value);
}

void CQryVersionSpec::CodeFields(Port::CFieldCoder& coder)
{
    coder.Var8(m_kind);
}

void CRpyVersionSpec::CodeFields(Port::CFieldCoder& coder)
{
    coder.Var8(m_kind);
    coder.Var16(m_value1);
    coder.Var16(m_value2);
}

void CReqSetSerial::CodeFields(Port::CFieldCoder& coder)
{
    coder.Var32(m_serial);
}

void CAckSetSerial::CodeFields(Port::CFieldCoder& coder)
{
    coder.Var8(m_result);
}
} // namespace Druvo::Protocol::Ctrl
