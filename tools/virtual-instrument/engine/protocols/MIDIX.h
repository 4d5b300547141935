#pragma once

#include "engine/ProtocolHandler.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The note-event protocol (id 13, version 0) as the firmware answers it: the upstream switch turns
// note reports on and off, and while they are on every note played (SendNote) goes to the host;
// notes the host asks for are played and acknowledged. Requests it cannot accept (another version,
// a wrong payload, a code only the instrument sends, an unknown code) are recorded as bad frames.

namespace VirtualInstrument
{
class CMIDIXHandler : public IProtocolHandler
{
  public:
    static constexpr uint32_t ProtocolId = 13;
    static constexpr uint32_t Version = 0;

    // Codes of the family.
    static constexpr uint32_t CodeReqUpstreamEnable = 0;
    static constexpr uint32_t CodeAckUpstreamEnable = 1;
    static constexpr uint32_t CodeNoteOn = 2;
    static constexpr uint32_t CodeReqNoteOn = 3;
    static constexpr uint32_t CodeAckNoteOn = 4;
    static constexpr uint32_t CodeNoteOff = 5;
    static constexpr uint32_t CodeReqNoteOff = 6;
    static constexpr uint32_t CodeAckNoteOff = 7;

    // The three numbers of a note message.
    using Note = std::array<int32_t, 3>;
    struct SPlayed
    {
        bool isOn = false;
        Note numbers{};
    };

    uint32_t GetProtocolId() const override { return ProtocolId; }
    void OnFrame(const SFrame& frame, IInstrumentContext& context) override;
    void OnSessionOpened(IInstrumentContext& context) override;
    void OnSessionClosed() override;

    // Configuration (under the engine's lock, through CEngine::WithProtocol).
    // The result the upstream switch is acknowledged with; a non-zero result changes nothing.
    void SetEnableResult(int32_t result) { m_enableResult = result; }
    // A firmware that answers nothing.
    void SetAnswers(bool doesAnswer) { m_doesAnswer = doesAnswer; }

    // A note played (isOn) or released on the keyboard: reported to the host while note reports
    // are on. Returns whether a frame went out.
    [[nodiscard]] bool SendNote(bool isOn, const Note& numbers);
    // Sends an acknowledgement of the upstream switch nobody asked for.
    [[nodiscard]] bool SendUnaskedAck(int32_t result);

    // What arrived.
    bool IsUpstreamEnabled() const { return m_isUpstreamEnabled; }
    unsigned GetEnableCount() const { return m_enables; }
    const std::vector<SPlayed>& GetPlayed() const { return m_played; }

  private:
    std::string Check(const SFrame& frame) const;
    void Reply(uint32_t code, int32_t result);

    IInstrumentContext* m_context = nullptr;
    int32_t m_enableResult = 0;
    bool m_doesAnswer = true;
    bool m_isUpstreamEnabled = false;
    unsigned m_enables = 0;
    std::vector<SPlayed> m_played;
};
} // namespace VirtualInstrument
