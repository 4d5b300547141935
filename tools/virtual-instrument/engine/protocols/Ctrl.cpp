/*
 * Answers control requests from the instrument's identity, a configurable protocol table and a
 * stored serial number. OnFrame first checks the version, then the payload size, and only then
 * acts on the code. Answers go through Reply, which sends them at once or queues them. OnFrame
 * keeps the context so that ReleaseHeldReplies can send the queue later, outside a request.
 */
#include "engine/protocols/Ctrl.h"

#include "engine/Identity.h"

#include <string>

namespace VirtualInstrument
{
CCtrlHandler::ProtocolTable CCtrlHandler::DefaultTable()
{
    return {{7, 0}, {6, 1}, {10, 2}, {12, 10}, {13, 0}};
}

// Reply codes and unknown codes fall to the default and count as a wrong size, so the switch in
// OnFrame sees requests only.
bool CCtrlHandler::HasPayloadSize(uint32_t code, size_t size)
{
    switch (code)
    {
    case CodeQryVersion:
    case CodeQryProtocol:
        return size == 0;
    case CodeReqReboot:
    case CodeQryVersionSpec:
        return size == 1;
    case CodeReqBoot:
    case CodeReqSetSerial:
        return size == 4;
    default:
        return false;
    }
}

void CCtrlHandler::OnFrame(const SFrame& frame, IInstrumentContext& context)
{
    m_context = &context;
    const std::vector<uint8_t> bytes = BuildFrame(frame.protocolId, frame.version, frame.code, frame.payload);
    if (frame.version != Version)
    {
        context.RecordBadFrame("control frame of version " + std::to_string(frame.version), ProtocolId, bytes);
        return;
    }
    if (!HasPayloadSize(frame.code, frame.payload.size()))
    {
        context.RecordBadFrame("control code " + std::to_string(frame.code) + " with " +
                                   std::to_string(frame.payload.size()) + " payload bytes",
                               ProtocolId, bytes);
        return;
    }
    const SIdentity& id = context.GetIdentity();
    switch (frame.code)
    {
    case CodeQryVersion:
    {
        // The version record: 8, 8, 16, 8, 8, 16, 16, 32 bits.
        ++m_versionQueries;
        std::vector<uint8_t> p;
        // The version is split into hundreds and remainder: 312 is sent as 3 and 12.
        AppendU8(p, static_cast<uint8_t>(id.version / 100));
        AppendU8(p, static_cast<uint8_t>(id.version % 100));
        AppendU16BE(p, id.build);
        AppendU8(p, static_cast<uint8_t>(id.imageKind));
        AppendU8(p, static_cast<uint8_t>(id.buildKind));
        AppendU16BE(p, id.variant);
        AppendU16BE(p, id.productId);
        AppendU32BE(p, id.maxMessageSize);
        Reply(context, CodeRpyVersion, std::move(p));
        break;
    }
    case CodeQryProtocol:
    {
        ++m_protocolQueries;
        // The query is counted before this test, so an unanswered one still shows in the count.
        if (!m_doesAnswerProtocolQuery)
            break;
        std::vector<uint8_t> p;
        AppendU8(p, static_cast<uint8_t>(m_table.size()));
        for (const auto& [protocol, version] : m_table)
        {
            AppendU8(p, protocol);
            AppendU8(p, version);
        }
        Reply(context, CodeRpyProtocol, std::move(p));
        break;
    }
    case CodeQryVersionSpec:
    {
        std::vector<uint8_t> p;
        AppendU8(p, 3);
        AppendU16BE(p, 0xFFFF);
        AppendU16BE(p, 0xFFFF);
        Reply(context, CodeRpyVersionSpec, std::move(p));
        break;
    }
    case CodeReqSetSerial:
        // HasPayloadSize has already ensured the four bytes read here.
        m_serial = ReadU32BE(frame.payload.data());
        Reply(context, CodeAckSetSerial, {0});
        break;
    default: // reboot and boot: the firmware restarts and answers nothing
        break;
    }
}

void CCtrlHandler::Reply(IInstrumentContext& context, uint32_t code, std::vector<uint8_t> payload)
{
    if (m_doesHoldReplies)
        m_held.emplace_back(code, std::move(payload));
    else
        context.SendFrame(ProtocolId, Version, code, payload);
}

bool CCtrlHandler::ReleaseHeldReplies()
{
    // The queue is emptied before sending, so the loop works on its own list.
    auto held = std::move(m_held);
    m_held.clear();
    bool isSent = m_context != nullptr;
    // SendFrame stands before isSent in the condition, so one failed send does not stop the later
    // ones, yet the result stays false. Without a context the replies are dropped.
    for (const auto& [code, payload] : held)
        isSent = m_context && m_context->SendFrame(ProtocolId, Version, code, payload) && isSent;
    return isSent;
}

void CCtrlHandler::OnSessionClosed()
{
    // Replies held for a session that ended are lost with it.
    m_held.clear();
}
} // namespace VirtualInstrument
