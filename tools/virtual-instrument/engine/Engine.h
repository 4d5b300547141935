#pragma once

#include "engine/Frame.h"
#include "engine/Identity.h"
#include "engine/ProtocolHandler.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The instrument's behaviour, apart from how it is reached: identity answers, frame checking and
// dispatch to the protocol families, fault injection and the record of what arrived. The socket
// server (CServer) feeds it; tests may also feed it directly.

namespace VirtualInstrument
{
// What the host's side of a session offers the engine.
class ITransport
{
  public:
    virtual ~ITransport() = default;
    // Sends one datagram (kind byte and body); false when the session is gone.
    [[nodiscard]] virtual bool SendDatagram(uint8_t kind, const std::vector<uint8_t>& body) = 0;
    // Ends the session from the instrument's side.
    virtual void Drop() = 0;
};

// Faults applied to the next frame a handler sends.
enum class EReplyFault
{
    None,
    Drop,       // the frame is not sent
    CorruptCrc, // the last byte is inverted
    Split,      // the frame goes out as two transfers
    Merge,      // the frame is held and sent in one transfer with the next one
};

struct SBadFrame
{
    std::string reason;
    uint32_t protocolId = 0; // 0xFFFFFFFF when the header could not be read
    std::vector<uint8_t> bytes;
};

class CEngine : private IInstrumentContext
{
  public:
    explicit CEngine(SIdentity identity);
    ~CEngine() override;
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // Protocol families. A later registration for the same id replaces the earlier handler.
    void RegisterProtocol(std::unique_ptr<IProtocolHandler> handler);
    // Runs body with the handler of id (nullptr when none) under the engine's lock.
    void WithProtocol(uint32_t id, const std::function<void(IProtocolHandler*)>& body);

    // Identity; changes apply to the next query.
    SIdentity GetIdentityCopy() const;
    void SetIdentity(const SIdentity& identity);

    // Faults.
    // The vendor request is refused (stalled) while set.
    void SetVendorRequestFails(uint8_t request, bool doesFail);
    // Standard GET_DESCRIPTOR requests of this descriptor type (1 device, 3 string) are refused.
    void SetDescriptorFails(uint8_t descriptorType, bool doesFail);
    // The vendor request answers only `length` bytes (std::nullopt restores the full answer).
    void SetVendorReplyLength(uint8_t request, std::optional<size_t> length);
    // Applies to the next frame a handler sends, then resets to None.
    void SetReplyFault(EReplyFault fault);
    // The session is dropped when the n-th frame from now arrives (1 = the next frame); that
    // frame is not handled. 0 disarms.
    void DropConnectionAtFrame(unsigned n);

    // Records.
    std::vector<SFrame> GetReceivedFrames() const;
    std::vector<SBadFrame> GetBadFrames() const;
    // Frames of a protocol id that no handler serves; the firmware ignores them.
    std::vector<SFrame> GetUnhandledFrames() const;
    size_t GetControlRequestCount() const;
    void ClearRecords();

    // Sends an interrupt record to the open data session (false when none or not asked for).
    [[nodiscard]] bool SendInterrupt(const std::array<uint8_t, 16>& record);
    // Sends a frame to the open data session, as a handler would.
    bool Send(uint32_t protocolId, uint32_t version, uint32_t code, const std::vector<uint8_t>& payload);

    // Transport side (the server).
    void AttachSession(ITransport* transport); // data session opened (not owned)
    void DetachSession();                      // data session ended
    void SetInterruptsEnabled(bool isEnabled);
    void HandleBulkOut(const uint8_t* data, size_t size);
    // A control transfer: the data stage to answer, or nothing to stall.
    std::optional<std::vector<uint8_t>> HandleControl(const uint8_t* setup);
    // A driver query: the answer, or nothing when the driver does not answer it.
    std::optional<std::vector<uint8_t>> HandleDriverQuery(uint8_t query);

  private:
    [[nodiscard]] bool SendFrame(uint32_t protocolId, uint32_t version, uint32_t code,
                                 const std::vector<uint8_t>& payload) override;
    [[nodiscard]] bool SendRawFrame(const std::vector<uint8_t>& bytes) override;
    bool SendInterruptRecord(const std::array<uint8_t, 16>& record) override;
    void RecordBadFrame(const std::string& reason, uint32_t protocolId, const std::vector<uint8_t>& bytes) override;
    void DropConnection() override;
    const SIdentity& GetIdentity() const override;

    std::optional<std::vector<uint8_t>> AnswerVendorRequest(uint8_t requestType, uint8_t request, uint16_t index,
                                                            uint16_t length);
    std::optional<std::vector<uint8_t>> AnswerDescriptor(uint16_t value, uint16_t length);

    mutable std::recursive_mutex m_mutex;
    SIdentity m_identity;
    std::map<uint32_t, std::unique_ptr<IProtocolHandler>> m_protocols;
    ITransport* m_transport = nullptr;
    bool m_areInterruptsEnabled = false;

    std::set<uint8_t> m_failingRequests;
    std::set<uint8_t> m_failingDescriptors;
    std::map<uint8_t, size_t> m_replyLengths;
    EReplyFault m_replyFault = EReplyFault::None;
    std::vector<uint8_t> m_heldFrame;
    unsigned m_framesUntilDrop = 0;

    std::vector<SFrame> m_received;
    std::vector<SBadFrame> m_badFrames;
    std::vector<SFrame> m_unhandled;
    size_t m_controlRequests = 0;
};
} // namespace VirtualInstrument
