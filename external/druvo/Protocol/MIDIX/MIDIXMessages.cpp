/*
 * Lists the fields of the note-event messages once, so the same order serves both writing and
 * reading.
 */
#include "druvo/Protocol/MIDIX/MIDIXMessages.h"

namespace Druvo::Protocol::MIDIX
{
void CAckBase::CodeFields(Port::CFieldCoder& coder)
{
    coder.S32(m_result);
}

void CNoteBase::CodeFields(Port::CFieldCoder& coder)
{
    coder.S32(m_value1);
    coder.S32(m_value2);
    coder.S32(m_value3);
}
} // namespace Druvo::Protocol::MIDIX
