/*
 * Answers instrument-control requests from values held in memory and sends stroke reports while
 * the host has them enabled. Each frame passes through Check first, and only one that Check
 * accepts reaches Answer, which reads the payload at fixed offsets without testing its size again.
 * Answer updates or reads the name, the instrument parameters and the per-note tables, then hands
 * the result to Reply. Stroke reports take a separate path through SendStroke, which depends on
 * the enable flag that a request sets and the end of a session clears.
 */
#include "engine/protocols/InstrCtrl.h"

#include "engine/protocols/BadFrame.h"

namespace VirtualInstrument
{
void CInstrCtrlHandler::OnSessionOpened(IInstrumentContext& context)
{
    m_context = &context;
}

// The name and the parameters stay as they are, so the next session reads back what this one set.
void CInstrCtrlHandler::OnSessionClosed()
{
    // Reports go to a host that asked for them; the next one asks again.
    m_areStrokesEnabled = false;
}

// A parameter that was never set reads as 0, and the lookup adds no entry for it.
int32_t CInstrCtrlHandler::GetInstrParam(uint8_t parameter) const
{
    const auto it = m_instrParams.find(parameter);
    return it == m_instrParams.end() ? 0 : it->second;
}

CInstrCtrlHandler::NoteValues CInstrCtrlHandler::GetNoteParams(uint8_t parameter) const
{
    const auto it = m_noteParams.find(parameter);
    return it == m_noteParams.end() ? NoteValues{} : it->second;
}

// Returns an empty string for a well-formed frame, otherwise the text that describes what is wrong
// with it. Each size accepted here is what Answer relies on when it indexes the payload, so the
// two must change together.
std::string CInstrCtrlHandler::Check(const SFrame& frame) const
{
    const size_t size = frame.payload.size();
    auto sized = [&](size_t expected)
    {
        return size == expected ? std::string()
                                : "instrument-control code " + std::to_string(frame.code) + " with " +
                                      std::to_string(size) + " payload bytes";
    };
    if (frame.version != Version)
        return "instrument-control frame of version " + std::to_string(frame.version);
    switch (frame.code)
    {
    // The length field can be read only once four bytes are there. For a name of 5 bytes the
    // payload must be exactly 9.
    case CodeReqSetInstr:
    {
        // a string field: 32-bit length, the name
        if (size < 4)
            return sized(4);
        const uint32_t length = ReadU32BE(frame.payload.data());
        if (length > MaxNameBytes)
            return "instrument name of " + std::to_string(length) + " bytes";
        return sized(4 + static_cast<size_t>(length));
    }
    case CodeQryGetInstr:
        return sized(0);
    case CodeReqSetInstrParam:
        return sized(5);
    case CodeQryGetInstrParam:
        return sized(1);
    // One byte for the note, one for the parameter and four for the value.
    case CodeReqSetNoteParam:
        return sized(6);
    case CodeQryGetNoteParam:
        return sized(2);
    case CodeReqSetNoteParamMap:
        return sized(1 + 4 * NoteCount);
    case CodeQryGetNoteParamMap:
        return sized(1);
    case CodeReqStrokeEnable:
        return sized(1);
    default:
        return "instrument-control code " + std::to_string(frame.code) + " sent to the instrument";
    }
}

void CInstrCtrlHandler::OnFrame(const SFrame& frame, IInstrumentContext& context)
{
    m_context = &context;
    if (RecordIfBad(context, ProtocolId, frame, Check(frame)))
        return;
    Answer(frame);
}

void CInstrCtrlHandler::Answer(const SFrame& frame)
{
    const uint8_t* p = frame.payload.data();
    std::vector<uint8_t> out;
    switch (frame.code)
    {
    case CodeReqSetInstr:
        m_name.assign(frame.payload.begin() + 4, frame.payload.end());
        Reply(CodeAckSetInstr, {0});
        break;
    case CodeQryGetInstr:
        AppendU8(out, 0);
        AppendU32BE(out, static_cast<uint32_t>(m_name.size()));
        out.insert(out.end(), m_name.begin(), m_name.end());
        Reply(CodeRpyGetInstr, std::move(out));
        break;
    case CodeReqSetInstrParam:
        // The value travels as unsigned 32 bits and keeps its sign through the casts: 0xFFFFFFFF
        // is stored as -1.
        m_instrParams[p[0]] = static_cast<int32_t>(ReadU32BE(p + 1));
        Reply(CodeAckSetInstrParam, {0});
        break;
    case CodeQryGetInstrParam:
        AppendU8(out, 0);
        AppendU32BE(out, static_cast<uint32_t>(GetInstrParam(p[0])));
        Reply(CodeRpyGetInstrParam, std::move(out));
        break;
    case CodeReqSetNoteParam:
        // A note out of range is a valid frame with a failing result: nothing is stored, and the
        // reply carries ResultBadNote.
        if (p[0] < NoteCount)
            Map(p[1])[p[0]] = static_cast<int32_t>(ReadU32BE(p + 2));
        Reply(CodeAckSetNoteParam, {p[0] < NoteCount ? uint8_t{0} : ResultBadNote});
        break;
    case CodeQryGetNoteParam:
        AppendU8(out, p[0] < NoteCount ? 0 : ResultBadNote);
        // The value field is sent as 0 for a bad note too, so the reply keeps its length of five
        // bytes.
        AppendU32BE(out, p[0] < NoteCount ? static_cast<uint32_t>(GetNoteParams(p[1])[p[0]]) : 0);
        Reply(CodeRpyGetNoteParam, std::move(out));
        break;
    case CodeReqSetNoteParamMap:
    {
        NoteValues& values = Map(p[0]);
        // Values follow the parameter byte in note order, so note 2 starts at offset 9.
        for (size_t note = 0; note < NoteCount; ++note)
            values[note] = static_cast<int32_t>(ReadU32BE(p + 1 + 4 * note));
        Reply(CodeAckSetNoteParamMap, {0});
        break;
    }
    case CodeQryGetNoteParamMap:
        AppendU8(out, 0);
        for (int32_t value : GetNoteParams(p[0]))
            AppendU32BE(out, static_cast<uint32_t>(value));
        Reply(CodeRpyGetNoteParamMap, std::move(out));
        break;
    case CodeReqStrokeEnable:
        ++m_strokeEnables;
        // A configured failure leaves the flag as it was, though the request is still counted.
        if (m_strokeEnableResult == 0)
            m_areStrokesEnabled = p[0] != 0;
        Reply(CodeAckStrokeEnable, {m_strokeEnableResult});
        break;
    default:
        break;
    }
}

// With answering switched off the request has already taken effect; only its reply is held back.
void CInstrCtrlHandler::Reply(uint32_t code, std::vector<uint8_t> payload)
{
    if (m_doesAnswer && m_context)
        m_context->SendFrame(ProtocolId, Version, code, payload);
}

// Returns false without sending when strokes are not enabled or no context is known, otherwise
// what SendFrame returns. The switch that silences replies does not apply here.
bool CInstrCtrlHandler::SendStroke(const SStroke& stroke)
{
    if (!m_areStrokesEnabled || !m_context)
        return false;
    std::vector<uint8_t> payload;
    AppendU8(payload, stroke.kind);
    AppendU8(payload, stroke.byte2);
    AppendU8(payload, stroke.byte3);
    for (int32_t n : stroke.numbers)
        AppendU32BE(payload, static_cast<uint32_t>(n));
    return m_context->SendFrame(ProtocolId, Version, CodeStroke, payload);
}
} // namespace VirtualInstrument
