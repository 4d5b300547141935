/*
 * Takes note-event frames from the host and sends acknowledgements and note reports back through
 * one stored context. OnFrame lets a frame through only when Check returns an empty text, so the
 * switch behind it reads the payload without testing sizes again. The upstream flag set there
 * gates SendNote. Closing the session clears that flag, while the enable count, the played notes
 * and the configured result carry over to the next session.
 */
#include "engine/protocols/MIDIX.h"

#include "engine/protocols/BadFrame.h"

namespace VirtualInstrument
{
void CMIDIXHandler::OnSessionOpened(IInstrumentContext& context)
{
    m_context = &context;
}

void CMIDIXHandler::OnSessionClosed()
{
    // Reports go to a host that asked for them; the next one asks again.
    m_isUpstreamEnabled = false;
}

std::string CMIDIXHandler::Check(const SFrame& frame) const
{
    const size_t size = frame.payload.size();
    if (frame.version != Version)
        return "note-event frame of version " + std::to_string(frame.version);
    switch (frame.code)
    {
    case CodeReqUpstreamEnable:
        return size == 1 ? "" : "upstream switch of " + std::to_string(size) + " bytes";
    case CodeReqNoteOn:
    case CodeReqNoteOff:
        // Twelve bytes are the three 32-bit numbers of a Note; OnFrame relies on this when it
        // reads at offsets 0, 4 and 8.
        return size == 12 ? "" : "note request of " + std::to_string(size) + " bytes";
    default:
        return "note-event code " + std::to_string(frame.code) + " sent to the instrument";
    }
}

void CMIDIXHandler::OnFrame(const SFrame& frame, IInstrumentContext& context)
{
    m_context = &context;
    if (RecordIfBad(context, ProtocolId, frame, Check(frame)))
        return;
    const uint8_t* p = frame.payload.data();
    switch (frame.code)
    {
    case CodeReqUpstreamEnable:
        // Counted before the result is looked at, so a refused switch raises the count too.
        ++m_enables;
        if (m_enableResult == 0)
            m_isUpstreamEnabled = p[0] != 0;
        Reply(CodeAckUpstreamEnable, m_enableResult);
        break;
    case CodeReqNoteOn:
    case CodeReqNoteOff:
    {
        const bool isOn = frame.code == CodeReqNoteOn;
        Note numbers{};
        for (size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = static_cast<int32_t>(ReadU32BE(p + 4 * i));
        m_played.push_back({isOn, numbers});
        Reply(isOn ? CodeAckNoteOn : CodeAckNoteOff, 0);
        break;
    }
    default:
        break;
    }
}

void CMIDIXHandler::Reply(uint32_t code, int32_t result)
{
    // Only the answer is held back: by now OnFrame has already switched reports or stored the
    // note.
    if (!m_doesAnswer || !m_context)
        return;
    std::vector<uint8_t> payload;
    AppendU32BE(payload, static_cast<uint32_t>(result));
    m_context->SendFrame(ProtocolId, Version, code, payload);
}

bool CMIDIXHandler::SendNote(bool isOn, const Note& numbers)
{
    if (!m_isUpstreamEnabled || !m_context)
        return false;
    std::vector<uint8_t> payload;
    for (int32_t n : numbers)
        AppendU32BE(payload, static_cast<uint32_t>(n));
    return m_context->SendFrame(ProtocolId, Version, isOn ? CodeNoteOn : CodeNoteOff, payload);
}

bool CMIDIXHandler::SendUnaskedAck(int32_t result)
{
    // Neither m_doesAnswer nor the upstream flag is consulted, and the flag stays as it was
    // whatever result is sent.
    if (!m_context)
        return false;
    std::vector<uint8_t> payload;
    AppendU32BE(payload, static_cast<uint32_t>(result));
    return m_context->SendFrame(ProtocolId, Version, CodeAckUpstreamEnable, payload);
}
} // namespace VirtualInstrument
