#pragma once

#include "engine/ProtocolHandler.h"

#include <cstdint>
#include <string>
#include <vector>

// The display protocol (id 6, version 1) as the firmware answers it: begin and end take the display
// over and give it back, the info query describes the display's elements, texts and progress
// values are shown without a reply. Requests it cannot accept (another version, a wrong payload, a
// reply code, an unknown code) are recorded as bad frames.

namespace VirtualInstrument
{
class CUIHandler : public IProtocolHandler
{
  public:
    static constexpr uint32_t ProtocolId = 6;
    static constexpr uint32_t Version = 1;

    // Codes of the family.
    static constexpr uint32_t CodeReqBegin = 0;
    static constexpr uint32_t CodeAckBegin = 1;
    static constexpr uint32_t CodeReqEnd = 2;
    static constexpr uint32_t CodeAckEnd = 3;
    static constexpr uint32_t CodeQryInfo = 4;
    static constexpr uint32_t CodeRpyInfo = 5;
    static constexpr uint32_t CodeReqText = 6;
    static constexpr uint32_t CodeReqProgress = 7;

    // The host sends at most this many text bytes.
    static constexpr uint32_t MaxTextBytes = 33;

    struct SElement
    {
        uint8_t kind = 0;
        uint8_t mode = 0;     // above 1: progress values come with flag 1
        uint8_t capacity = 0; // characters of a text
    };
    struct SText
    {
        uint8_t element = 0;
        std::string bytes; // as received (Windows-1252)
    };
    struct SProgress
    {
        uint8_t element = 0;
        uint8_t flag = 0;
        uint8_t value = 0;
    };

    // What a current instrument offers: one text line of 16 characters that also shows progress.
    static std::vector<SElement> DefaultElements();

    uint32_t GetProtocolId() const override { return ProtocolId; }
    void OnFrame(const SFrame& frame, IInstrumentContext& context) override;
    void OnSessionOpened(IInstrumentContext& context) override;
    void OnSessionClosed() override;

    // Configuration (under the engine's lock, through CEngine::WithProtocol).
    // The elements the info reply lists; more than 8 are all sent (the host keeps 8).
    void SetElements(std::vector<SElement> elements) { m_elements = std::move(elements); }
    // Results the replies carry (0 success).
    void SetBeginResult(int32_t result) { m_beginResult = result; }
    void SetEndResult(int32_t result) { m_endResult = result; }
    void SetInfoResult(int32_t result) { m_infoResult = result; }
    // A firmware that answers nothing.
    void SetAnswers(bool doesAnswer) { m_doesAnswer = doesAnswer; }
    // Sends a reply nobody asked for (code and 32-bit result; the info reply with the elements).
    [[nodiscard]] bool SendUnasked(uint32_t code, int32_t result);

    // What arrived.
    bool IsTakenOver() const { return m_isTakenOver; }
    unsigned GetBeginCount() const { return m_begins; }
    unsigned GetEndCount() const { return m_ends; }
    unsigned GetInfoCount() const { return m_infos; }
    const std::vector<SText>& GetTexts() const { return m_texts; }
    const std::vector<SProgress>& GetProgress() const { return m_progress; }

  private:
    // Empty when the request is well formed, else why not.
    std::string Check(const SFrame& frame) const;
    void Reply(uint32_t code, std::vector<uint8_t> payload);
    std::vector<uint8_t> InfoPayload(int32_t result) const;

    IInstrumentContext* m_context = nullptr;
    std::vector<SElement> m_elements = DefaultElements();
    int32_t m_beginResult = 0;
    int32_t m_endResult = 0;
    int32_t m_infoResult = 0;
    bool m_doesAnswer = true;
    bool m_isTakenOver = false;
    unsigned m_begins = 0;
    unsigned m_ends = 0;
    unsigned m_infos = 0;
    std::vector<SText> m_texts;
    std::vector<SProgress> m_progress;
};
} // namespace VirtualInstrument
