/*
 * Defines the wire layout of the instrument-control messages. One CodeFields serves both writing
 * and reading, so the order of its calls is the format, and changing it breaks the exchange with
 * the other side.
 */
#include "druvo/Protocol/InstrCtrl/InstrCtrlMessages.h"

namespace Druvo::Protocol::InstrCtrl
{
namespace
{
// No count travels with the values; both sides rely on the fixed length of NoteValues.
void CodeValues(Port::CFieldCoder& coder, NoteValues& values)
{
    for (int32_t& value : values)
        coder.S32(value);
}
} // namespace

void CAckBase::CodeFields(Port::CFieldCoder& coder)
{
    coder.U8(m_result);
}

void CValueReplyBase::CodeFields(Port::CFieldCoder& coder)
{
    coder.U8(m_result);
    // Coded whatever the result is, so a failure reply carries a value too.
    coder.S32(m_value);
}

void CParameterBase::CodeFields(Port::CFieldCoder& coder)
{
    coder.U8(m_parameter);
}

void CReqSetInstr::CodeFields(Port::CFieldCoder& coder)
{
    coder.Text(m_name, MaxNameBytes, NameReadBufferBytes);
}

void CRpyGetInstr::CodeFields(Port::CFieldCoder& coder)
{
    coder.U8(m_result);
    coder.Text(m_name, MaxNameBytes, NameReadBufferBytes);
}

void CReqSetInstrParam::CodeFields(Port::CFieldCoder& coder)
{
    coder.U8(m_parameter);
    coder.S32(m_value);
}

void CReqSetNoteParam::CodeFields(Port::CFieldCoder& coder)
{
    // One byte each for note and parameter, then a 32-bit value: 1 + 1 + 4 = 6 bytes.
    coder.U8(m_note);
    coder.U8(m_parameter);
    coder.S32(m_value);
}

void CQryGetNoteParam::CodeFields(Port::CFieldCoder& coder)
{
    coder.U8(m_note);
    coder.U8(m_parameter);
}

void CReqSetNoteParamMap::CodeFields(Port::CFieldCoder& coder)
{
    coder.U8(m_parameter);
    CodeValues(coder, m_values);
}

void CRpyGetNoteParamMap::CodeFields(Port::CFieldCoder& coder)
{
    // The parameter is not repeated here, so the asker must remember which one it queried.
    coder.U8(m_result);
    CodeValues(coder, m_values);
}

void CStroke::CodeFields(Port::CFieldCoder& coder)
{
    coder.U8(m_kind);
    coder.U8(m_byte2);
    coder.U8(m_byte3);
    for (int32_t& number : m_numbers)
        coder.S32(number);
}
} // namespace Druvo::Protocol::InstrCtrl
