#pragma once

#include "engine/ProtocolHandler.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The instrument-control protocol (id 10, version 2) as the firmware answers it: the selected
// instrument by name, instrument parameters, per-note parameters one at a time or as a 128-note
// map, and the stroke switch; while strokes are on every stroke played (SendStroke) goes to the
// host. Requests it cannot accept (another version, a wrong payload, a code only the instrument
// sends, an unknown code) are recorded as bad frames.

namespace VirtualInstrument
{
class CInstrCtrlHandler : public IProtocolHandler
{
  public:
    static constexpr uint32_t ProtocolId = 10;
    static constexpr uint32_t Version = 2;

    // Codes of the family.
    static constexpr uint32_t CodeReqSetInstr = 0;
    static constexpr uint32_t CodeAckSetInstr = 1;
    static constexpr uint32_t CodeQryGetInstr = 2;
    static constexpr uint32_t CodeRpyGetInstr = 3;
    static constexpr uint32_t CodeReqSetInstrParam = 4;
    static constexpr uint32_t CodeAckSetInstrParam = 5;
    static constexpr uint32_t CodeQryGetInstrParam = 6;
    static constexpr uint32_t CodeRpyGetInstrParam = 7;
    static constexpr uint32_t CodeReqSetNoteParam = 8;
    static constexpr uint32_t CodeAckSetNoteParam = 9;
    static constexpr uint32_t CodeQryGetNoteParam = 10;
    static constexpr uint32_t CodeRpyGetNoteParam = 11;
    static constexpr uint32_t CodeReqSetNoteParamMap = 12;
    static constexpr uint32_t CodeAckSetNoteParamMap = 13;
    static constexpr uint32_t CodeQryGetNoteParamMap = 14;
    static constexpr uint32_t CodeRpyGetNoteParamMap = 15;
    static constexpr uint32_t CodeReqStrokeEnable = 16;
    static constexpr uint32_t CodeAckStrokeEnable = 17;
    static constexpr uint32_t CodeStroke = 256;

    // The host sends names of at most this many bytes.
    static constexpr uint32_t MaxNameBytes = 65;
    static constexpr size_t NoteCount = 128;
    // Result of a request for a note outside 0 .. 127.
    static constexpr uint8_t ResultBadNote = 1;

    using NoteValues = std::array<int32_t, NoteCount>;
    struct SStroke
    {
        uint8_t kind = 0;
        uint8_t byte2 = 0;
        uint8_t byte3 = 0;
        std::array<int32_t, 4> numbers{};
    };

    uint32_t GetProtocolId() const override { return ProtocolId; }
    void OnFrame(const SFrame& frame, IInstrumentContext& context) override;
    void OnSessionOpened(IInstrumentContext& context) override;
    void OnSessionClosed() override;

    // Configuration (under the engine's lock, through CEngine::WithProtocol).
    void SetInstrumentName(std::string name) { m_name = std::move(name); }
    // The result the stroke switch is acknowledged with; a non-zero result changes nothing.
    void SetStrokeEnableResult(uint8_t result) { m_strokeEnableResult = result; }
    // A firmware that answers nothing.
    void SetAnswers(bool doesAnswer) { m_doesAnswer = doesAnswer; }

    // A stroke the instrument played: reported to the host while stroke reports are on. Returns
    // whether a frame went out.
    [[nodiscard]] bool SendStroke(const SStroke& stroke);

    // State and what arrived.
    const std::string& GetInstrumentName() const { return m_name; }
    int32_t GetInstrParam(uint8_t parameter) const;
    NoteValues GetNoteParams(uint8_t parameter) const;
    bool AreStrokesEnabled() const { return m_areStrokesEnabled; }
    unsigned GetStrokeEnableCount() const { return m_strokeEnables; }

  private:
    std::string Check(const SFrame& frame) const;
    void Reply(uint32_t code, std::vector<uint8_t> payload);
    void Answer(const SFrame& frame);
    NoteValues& Map(uint8_t parameter) { return m_noteParams.try_emplace(parameter, NoteValues{}).first->second; }

    IInstrumentContext* m_context = nullptr;
    std::string m_name = "Grand Piano";
    std::map<uint8_t, int32_t> m_instrParams;
    std::map<uint8_t, NoteValues> m_noteParams;
    uint8_t m_strokeEnableResult = 0;
    bool m_doesAnswer = true;
    bool m_areStrokesEnabled = false;
    unsigned m_strokeEnables = 0;
};
} // namespace VirtualInstrument
