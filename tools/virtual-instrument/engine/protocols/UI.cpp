/*
 * Plays the display side of the protocol: it tracks whether the host has taken the display over,
 * and keeps the texts and progress values it receives. Check vets each frame against the payload
 * layout and the current element list, and OnFrame then reads fixed offsets on the strength of
 * that. Begin, end and info requests are answered through Reply, which can be muted; SendUnasked
 * bypasses the mute. Closing the session resets only the takeover, so counts and recorded values
 * build up across sessions.
 */
#include "engine/protocols/UI.h"

#include "engine/protocols/BadFrame.h"

namespace VirtualInstrument
{
std::vector<CUIHandler::SElement> CUIHandler::DefaultElements()
{
    // Kind 1, mode 2, capacity 16. New handlers start with this list, so until SetElements
    // replaces it only element 0 passes Check.
    return {{1, 2, 16}};
}

void CUIHandler::OnSessionOpened(IInstrumentContext& context)
{
    m_context = &context;
}

void CUIHandler::OnSessionClosed()
{
    // A host that goes away gives the display back.
    m_isTakenOver = false;
}

std::string CUIHandler::Check(const SFrame& frame) const
{
    const size_t size = frame.payload.size();
    // May be null for an empty payload, so each case below tests the size before it reads through
    // p.
    const uint8_t* p = frame.payload.data();
    if (frame.version != Version)
        return "display frame of version " + std::to_string(frame.version);
    switch (frame.code)
    {
    case CodeReqBegin:
    case CodeReqEnd:
    case CodeQryInfo:
        return size == 0 ? "" : "display request with a payload";
    case CodeReqText:
    {
        // element, two zero bytes, 32-bit length, the text
        if (size < 7 || p[1] != 0 || p[2] != 0)
            return "display text without its element and zero bytes";
        const uint32_t length = ReadU32BE(p + 3);
        // The length must account for every byte after the 7-byte head: a text of 5 needs a
        // payload of 12, an empty text exactly 7, and the longest, 33, makes 40.
        if (length > MaxTextBytes || size != 7 + length)
            return "display text of " + std::to_string(length) + " bytes in " + std::to_string(size);
        return p[0] < m_elements.size() ? "" : "display text for element " + std::to_string(p[0]);
    }
    case CodeReqProgress:
        // Byte 1, the flag, may hold any value; byte 2 must be zero. A non-zero byte 2 is reported
        // with this same message, even though the size is then 4.
        if (size != 4 || p[2] != 0)
            return "display progress of " + std::to_string(size) + " bytes";
        return p[0] < m_elements.size() ? "" : "display progress for element " + std::to_string(p[0]);
    default:
        return "display code " + std::to_string(frame.code) + " sent to the instrument";
    }
}

void CUIHandler::OnFrame(const SFrame& frame, IInstrumentContext& context)
{
    m_context = &context;
    if (RecordIfBad(context, ProtocolId, frame, Check(frame)))
        return;
    const uint8_t* p = frame.payload.data();
    switch (frame.code)
    {
    case CodeReqBegin:
    {
        ++m_begins;
        // A failing begin does not undo an earlier successful one: once taken over, the display
        // stays so until an end succeeds or the session closes.
        m_isTakenOver = m_isTakenOver || m_beginResult == 0;
        std::vector<uint8_t> payload;
        AppendU32BE(payload, static_cast<uint32_t>(m_beginResult));
        Reply(CodeAckBegin, std::move(payload));
        break;
    }
    case CodeReqEnd:
    {
        ++m_ends;
        if (m_endResult == 0)
            m_isTakenOver = false;
        std::vector<uint8_t> payload;
        AppendU32BE(payload, static_cast<uint32_t>(m_endResult));
        Reply(CodeAckEnd, std::move(payload));
        break;
    }
    case CodeQryInfo:
        ++m_infos;
        Reply(CodeRpyInfo, InfoPayload(m_infoResult));
        break;
    case CodeReqText:
        // Skips the element, the two zero bytes and the length; Check has made sure that exactly
        // the text remains. Texts are kept whether or not the display is taken over.
        m_texts.push_back({p[0], std::string(frame.payload.begin() + 7, frame.payload.end())});
        break;
    case CodeReqProgress:
        m_progress.push_back({p[0], p[1], p[3]});
        break;
    default:
        break;
    }
}

std::vector<uint8_t> CUIHandler::InfoPayload(int32_t result) const
{
    // result, count, then kind, mode and capacity of each element
    std::vector<uint8_t> payload;
    // The elements follow whatever the result is, so a failing info reply still lists them. The
    // default list with result 0 gives 8 bytes: four for the result, then 1, 1, 2, 16.
    AppendU32BE(payload, static_cast<uint32_t>(result));
    AppendU8(payload, static_cast<uint8_t>(m_elements.size()));
    for (const SElement& e : m_elements)
    {
        AppendU8(payload, e.kind);
        AppendU8(payload, e.mode);
        AppendU8(payload, e.capacity);
    }
    return payload;
}

void CUIHandler::Reply(uint32_t code, std::vector<uint8_t> payload)
{
    if (m_doesAnswer && m_context)
        m_context->SendFrame(ProtocolId, Version, code, payload);
}

bool CUIHandler::SendUnasked(uint32_t code, int32_t result)
{
    if (!m_context)
        return false;
    std::vector<uint8_t> payload;
    // The info reply needs its element list after the result; any other code gets the bare 32-bit
    // result. No count or takeover state changes here.
    if (code == CodeRpyInfo)
        payload = InfoPayload(result);
    else
        AppendU32BE(payload, static_cast<uint32_t>(result));
    return m_context->SendFrame(ProtocolId, Version, code, payload);
}
} // namespace VirtualInstrument
