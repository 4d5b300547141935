#include "druvo/Protocol/InstrCtrl/InstrCtrlMessages.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/StringField.h"

namespace Druvo::Protocol::InstrCtrl
{
using Port::CBitStream;

namespace
{
void WriteValues(CBitStream& s, const NoteValues& values)
{
    for (int32_t value : values)
        s.WriteS32(value);
}

void ReadValues(CBitStream& s, NoteValues& values)
{
    for (int32_t& value : values)
        value = s.ReadS32();
}
} // namespace

int CAckBase::Write(CBitStream& s)
{
    WriteHeader(s, m_code);
    s.WriteU8(m_result);
    return WriteTrailer(s);
}

int CAckBase::Read(CBitStream& s)
{
    ReadHeader(s, m_code);
    m_result = s.ReadU8();
    return ReadTrailer(s);
}

int CValueReplyBase::Write(CBitStream& s)
{
    WriteHeader(s, m_code);
    s.WriteU8(m_result);
    s.WriteS32(m_value);
    return WriteTrailer(s);
}

int CValueReplyBase::Read(CBitStream& s)
{
    ReadHeader(s, m_code);
    m_result = s.ReadU8();
    m_value = s.ReadS32();
    return ReadTrailer(s);
}

int CParameterBase::Write(CBitStream& s)
{
    WriteHeader(s, m_code);
    s.WriteU8(m_parameter);
    return WriteTrailer(s);
}

int CParameterBase::Read(CBitStream& s)
{
    ReadHeader(s, m_code);
    m_parameter = s.ReadU8();
    return ReadTrailer(s);
}

int CReqSetInstr::Write(CBitStream& s)
{
    WriteHeader(s, CodeReqSetInstr);
    Port::WriteString(MaxNameBytes, m_name, s);
    return WriteTrailer(s);
}

int CReqSetInstr::Read(CBitStream& s)
{
    ReadHeader(s, CodeReqSetInstr);
    m_name = Port::ReadStringText(s, NameReadBufferBytes);
    return ReadTrailer(s);
}

int CRpyGetInstr::Write(CBitStream& s)
{
    WriteHeader(s, CodeRpyGetInstr);
    s.WriteU8(m_result);
    Port::WriteString(MaxNameBytes, m_name, s);
    return WriteTrailer(s);
}

int CRpyGetInstr::Read(CBitStream& s)
{
    ReadHeader(s, CodeRpyGetInstr);
    m_result = s.ReadU8();
    m_name = Port::ReadStringText(s, NameReadBufferBytes);
    return ReadTrailer(s);
}

int CReqSetInstrParam::Write(CBitStream& s)
{
    WriteHeader(s, CodeReqSetInstrParam);
    s.WriteU8(m_parameter);
    s.WriteS32(m_value);
    return WriteTrailer(s);
}

int CReqSetInstrParam::Read(CBitStream& s)
{
    ReadHeader(s, CodeReqSetInstrParam);
    m_parameter = s.ReadU8();
    m_value = s.ReadS32();
    return ReadTrailer(s);
}

int CReqSetNoteParam::Write(CBitStream& s)
{
    WriteHeader(s, CodeReqSetNoteParam);
    s.WriteU8(m_note);
    s.WriteU8(m_parameter);
    s.WriteS32(m_value);
    return WriteTrailer(s);
}

int CReqSetNoteParam::Read(CBitStream& s)
{
    ReadHeader(s, CodeReqSetNoteParam);
    m_note = s.ReadU8();
    m_parameter = s.ReadU8();
    m_value = s.ReadS32();
    return ReadTrailer(s);
}

int CQryGetNoteParam::Write(CBitStream& s)
{
    WriteHeader(s, CodeQryGetNoteParam);
    s.WriteU8(m_note);
    s.WriteU8(m_parameter);
    return WriteTrailer(s);
}

int CQryGetNoteParam::Read(CBitStream& s)
{
    ReadHeader(s, CodeQryGetNoteParam);
    m_note = s.ReadU8();
    m_parameter = s.ReadU8();
    return ReadTrailer(s);
}

int CReqSetNoteParamMap::Write(CBitStream& s)
{
    WriteHeader(s, CodeReqSetNoteParamMap);
    s.WriteU8(m_parameter);
    WriteValues(s, m_values);
    return WriteTrailer(s);
}

int CReqSetNoteParamMap::Read(CBitStream& s)
{
    ReadHeader(s, CodeReqSetNoteParamMap);
    m_parameter = s.ReadU8();
    ReadValues(s, m_values);
    return ReadTrailer(s);
}

int CRpyGetNoteParamMap::Write(CBitStream& s)
{
    WriteHeader(s, CodeRpyGetNoteParamMap);
    s.WriteU8(m_result);
    WriteValues(s, m_values);
    return WriteTrailer(s);
}

int CRpyGetNoteParamMap::Read(CBitStream& s)
{
    ReadHeader(s, CodeRpyGetNoteParamMap);
    m_result = s.ReadU8();
    ReadValues(s, m_values);
    return ReadTrailer(s);
}

int CReqStrokeEnable::Write(CBitStream& s)
{
    WriteHeader(s, CodeReqStrokeEnable);
    s.WriteU8(m_isEnabled ? 1 : 0);
    return WriteTrailer(s);
}

int CReqStrokeEnable::Read(CBitStream& s)
{
    ReadHeader(s, CodeReqStrokeEnable);
    m_isEnabled = s.ReadU8() != 0;
    return ReadTrailer(s);
}

int CStroke::Write(CBitStream& s)
{
    WriteHeader(s, CodeStroke);
    s.WriteU8(m_kind);
    s.WriteU8(m_byte2);
    s.WriteU8(m_byte3);
    for (int32_t number : m_numbers)
        s.WriteS32(number);
    return WriteTrailer(s);
}

int CStroke::Read(CBitStream& s)
{
    ReadHeader(s, CodeStroke);
    m_kind = s.ReadU8();
    m_byte2 = s.ReadU8();
    m_byte3 = s.ReadU8();
    for (int32_t& number : m_numbers)
        number = s.ReadS32();
    return ReadTrailer(s);
}
} // namespace Druvo::Protocol::InstrCtrl
