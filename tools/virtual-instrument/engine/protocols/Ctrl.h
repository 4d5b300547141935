#pragma once

#include "engine/ProtocolHandler.h"

#include <cstdint>
#include <utility>
#include <vector>

// The control protocol (id 7, version 0) as the firmware answers it: the protocol table, the
// version record, the version-kind query (code 6) and the serial number. Requests it cannot accept (another
// version, a wrong payload size, a reply code, an unknown code) are recorded as bad frames.

namespace VirtualInstrument
{
class CCtrlHandler : public IProtocolHandler
{
  public:
    static constexpr uint32_t ProtocolId = 7;
    static constexpr uint32_t Version = 0;

    // Codes of the family.
    static constexpr uint32_t CodeQryVersion = 0;
    static constexpr uint32_t CodeRpyVersion = 1;
    static constexpr uint32_t CodeQryProtocol = 2;
    static constexpr uint32_t CodeRpyProtocol = 3;
    static constexpr uint32_t CodeReqReboot = 4;
    static constexpr uint32_t CodeReqBoot = 5;
    static constexpr uint32_t CodeQryVersionSpec = 6;
    static constexpr uint32_t CodeRpyVersionSpec = 7;
    static constexpr uint32_t CodeReqSetSerial = 8;
    static constexpr uint32_t CodeAckSetSerial = 9;

    // (protocol id, version) pairs, in the order they are reported.
    using ProtocolTable = std::vector<std::pair<uint8_t, uint8_t>>;
    // What a current instrument reports: Ctrl 0, UI 1, InstrCtrl 2, FileTransfer 10, MIDIX 0.
    static ProtocolTable DefaultTable();

    uint32_t GetProtocolId() const override { return ProtocolId; }
    void OnFrame(const SFrame& frame, IInstrumentContext& context) override;
    void OnSessionClosed() override;

    // Configuration (under the engine's lock, through CEngine::WithProtocol).
    void SetProtocolTable(ProtocolTable table) { m_table = std::move(table); }
    // A firmware that never answers the protocol query.
    void SetAnswersProtocolQuery(bool doesAnswer) { m_doesAnswerProtocolQuery = doesAnswer; }
    // While set, replies are held back until ReleaseHeldReplies (a slow firmware).
    void SetHoldsReplies(bool doesHold) { m_doesHoldReplies = doesHold; }
    // Sends the held replies in order; false when the session is gone.
    bool ReleaseHeldReplies();

    // What arrived.
    unsigned GetVersionQueryCount() const { return m_versionQueries; }
    unsigned GetProtocolQueryCount() const { return m_protocolQueries; }
    uint32_t GetSerial() const { return m_serial; }

  private:
    void Reply(IInstrumentContext& context, uint32_t code, std::vector<uint8_t> payload);
    static bool HasPayloadSize(uint32_t code, size_t size);

    ProtocolTable m_table = DefaultTable();
    bool m_doesAnswerProtocolQuery = true;
    bool m_doesHoldReplies = false;
    IInstrumentContext* m_context = nullptr;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> m_held;
    unsigned m_versionQueries = 0;
    unsigned m_protocolQueries = 0;
    uint32_t m_serial = 0;
};
} // namespace VirtualInstrument
