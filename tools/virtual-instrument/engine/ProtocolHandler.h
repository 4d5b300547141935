#pragma once

#include "engine/Frame.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// How a protocol family plugs into the virtual instrument. Each family is one class in
// engine/protocols/<Family>.h/.cpp that implements IProtocolHandler and is registered on the
// engine by its protocol id (CEngine::RegisterProtocol). The engine checks every received frame
// (length field, CRC, size limit) and hands only whole, valid frames to the handler of their id;
// a handler decides by version and code, answers through the context, and records what it cannot
// accept with RecordBadFrame so that tests can fail on it.
//
// Threads: handlers run on the instrument's server thread with the engine's lock held, one call
// at a time; they may call every context operation from there. Tests reach a handler's state
// through CEngine::WithProtocol, which takes the same lock.

namespace VirtualInstrument
{
struct SIdentity;

class IInstrumentContext
{
  public:
    virtual ~IInstrumentContext() = default;
    // Sends one frame (header, payload, CRC) to the host as one bulk transfer, passing it
    // through the reply fault that is armed (see CEngine::SetReplyFault). Returns false when no
    // session is open.
    [[nodiscard]] virtual bool SendFrame(uint32_t protocolId, uint32_t version, uint32_t code,
                                         const std::vector<uint8_t>& payload) = 0;
    // Sends bytes exactly as given as one bulk transfer (for deliberately odd frames).
    [[nodiscard]] virtual bool SendRawFrame(const std::vector<uint8_t>& bytes) = 0;
    // Sends one 16-byte interrupt record, if the host asked for them.
    [[nodiscard]] virtual bool SendInterruptRecord(const std::array<uint8_t, 16>& record) = 0;
    // Notes a frame the instrument could not accept (reason, protocol id, the frame's bytes).
    virtual void RecordBadFrame(const std::string& reason, uint32_t protocolId, const std::vector<uint8_t>& bytes) = 0;
    // Ends the current session as an unplugged cable would (the socket stays).
    virtual void DropConnection() = 0;
    virtual const SIdentity& GetIdentity() const = 0;
};

class IProtocolHandler
{
  public:
    virtual ~IProtocolHandler() = default;
    // The protocol id (0..14) whose frames this handler receives.
    virtual uint32_t GetProtocolId() const = 0;
    // One valid frame of this protocol id, any version and code.
    virtual void OnFrame(const SFrame& frame, IInstrumentContext& context) = 0;
    // A data session opened or ended (the host opened or closed the device, or the cable went).
    virtual void OnSessionOpened(IInstrumentContext& /*context*/) {}
    virtual void OnSessionClosed() {}
};
} // namespace VirtualInstrument
