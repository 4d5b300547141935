/*
 * Simulates the device end of a USB instrument: control requests and driver queries are answered
 * from one identity, and bulk transfers are parsed, recorded and passed to the handler registered
 * for their protocol id. Handlers reply through the privately inherited context, where SendFrame
 * applies the armed reply fault and SendRawFrame passes the bytes to the transport. Nothing can be
 * sent until AttachSession has supplied a transport; until then the send methods return false. The
 * mutex is recursive because handlers call back into the engine while HandleBulkOut or
 * AttachSession still holds it.
 */
#include "engine/Engine.h"

#include "platform/VirtualInstrumentWire.h"

#include <algorithm>

namespace VirtualInstrument
{
namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// All three types have the device-to-host bit 0x80 set, so a host-to-device request matches none
// of them and HandleControl stalls it.
constexpr uint8_t RequestTypeStandardIn = 0x80;
constexpr uint8_t RequestTypeVendorDeviceIn = 0xC0;
constexpr uint8_t RequestTypeVendorInterfaceIn = 0xC1;
constexpr uint8_t RequestGetDescriptor = 6;
constexpr uint8_t DescriptorDevice = 1;
constexpr uint8_t DescriptorString = 3;

// These two must be addressed to the interface and all other vendor requests to the device;
// AnswerVendorRequest stalls a mismatch either way.
bool IsInterfaceRequest(uint8_t request)
{
    return request == RequestCpuKind || request == RequestDeviceName;
}

// Only shortens: a 2-byte answer asked for with length 64 stays 2 bytes, and length 0 gives an
// empty answer, which still differs from a stall.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t length)
{
    if (bytes.size() > length)
        bytes.resize(length);
    return bytes;
}

// Puts the value into the set (isIn) or takes it out.
void Place(std::set<uint8_t>& values, uint8_t value, bool isIn)
{
    if (isIn)
        values.insert(value);
    else
        values.erase(value);
}
} // namespace

CEngine::CEngine(SIdentity identity) : m_identity(std::move(identity)) {}

CEngine::~CEngine() = default;

// A handler registered while a session is open gets no OnSessionOpened for it, because only
// AttachSession makes that call.
void CEngine::RegisterProtocol(std::unique_ptr<IProtocolHandler> handler)
{
    Lock lock(m_mutex);
    // The id is read before the move leaves handler empty. The handler must not be null.
    const uint32_t id = handler->GetProtocolId();
    m_protocols[id] = std::move(handler);
}

// The pointer given to body must not be kept after the call: a later registration for the same id
// destroys that handler.
void CEngine::WithProtocol(uint32_t id, const std::function<void(IProtocolHandler*)>& body)
{
    Lock lock(m_mutex);
    auto found = m_protocols.find(id);
    body(found == m_protocols.end() ? nullptr : found->second.get());
}

SIdentity CEngine::GetIdentityCopy() const
{
    Lock lock(m_mutex);
    return m_identity;
}

void CEngine::SetIdentity(const SIdentity& identity)
{
    Lock lock(m_mutex);
    m_identity = identity;
}

void CEngine::SetVendorRequestFails(uint8_t request, bool doesFail)
{
    Lock lock(m_mutex);
    Place(m_failingRequests, request, doesFail);
}

void CEngine::SetDescriptorFails(uint8_t descriptorType, bool doesFail)
{
    Lock lock(m_mutex);
    Place(m_failingDescriptors, descriptorType, doesFail);
}

void CEngine::SetVendorReplyLength(uint8_t request, std::optional<size_t> length)
{
    Lock lock(m_mutex);
    // A length of 0 is stored and gives an empty answer; only an empty optional removes the
    // override.
    if (length)
        m_replyLengths[request] = *length;
    else
        m_replyLengths.erase(request);
}

// There is one slot, so arming a second fault before a frame is sent replaces the first.
void CEngine::SetReplyFault(EReplyFault fault)
{
    Lock lock(m_mutex);
    m_replyFault = fault;
}

void CEngine::DropConnectionAtFrame(unsigned n)
{
    Lock lock(m_mutex);
    m_framesUntilDrop = n;
}

std::vector<SFrame> CEngine::GetReceivedFrames() const
{
    Lock lock(m_mutex);
    return m_received;
}

std::vector<SBadFrame> CEngine::GetBadFrames() const
{
    Lock lock(m_mutex);
    return m_badFrames;
}

std::vector<SFrame> CEngine::GetUnhandledFrames() const
{
    Lock lock(m_mutex);
    return m_unhandled;
}

size_t CEngine::GetControlRequestCount() const
{
    Lock lock(m_mutex);
    return m_controlRequests;
}

// Only the records are cleared; armed faults, the drop countdown and a held frame stay as they
// are.
void CEngine::ClearRecords()
{
    Lock lock(m_mutex);
    m_received.clear();
    m_badFrames.clear();
    m_unhandled.clear();
    m_controlRequests = 0;
}

bool CEngine::SendInterrupt(const std::array<uint8_t, 16>& record)
{
    return SendInterruptRecord(record);
}

bool CEngine::Send(uint32_t protocolId, uint32_t version, uint32_t code, const std::vector<uint8_t>& payload)
{
    return SendFrame(protocolId, version, code, payload);
}

void CEngine::AttachSession(ITransport* transport)
{
    Lock lock(m_mutex);
    // Set before the handlers are told, so that they can already send from OnSessionOpened.
    m_transport = transport;
    m_areInterruptsEnabled = false;
    // A frame held in an earlier session would otherwise go out in front of the first frame of
    // this one.
    m_heldFrame.clear();
    for (auto& [id, handler] : m_protocols)
        handler->OnSessionOpened(*this);
}

void CEngine::DetachSession()
{
    Lock lock(m_mutex);
    // Makes a repeated call harmless to the handlers: they get one OnSessionClosed for each
    // attached session.
    if (!m_transport)
        return;
    m_transport = nullptr;
    m_areInterruptsEnabled = false;
    for (auto& [id, handler] : m_protocols)
        handler->OnSessionClosed();
}

void CEngine::SetInterruptsEnabled(bool isEnabled)
{
    Lock lock(m_mutex);
    m_areInterruptsEnabled = isEnabled;
}

void CEngine::HandleBulkOut(const uint8_t* data, size_t size)
{
    Lock lock(m_mutex);
    // With 2 armed, the first transfer lowers the count to 1 and is handled; the second reaches 0
    // and drops the session unread. Malformed transfers count too, since this comes before
    // parsing. Testing for 0 first keeps the unsigned count from wrapping when nothing is armed.
    if (m_framesUntilDrop > 0 && --m_framesUntilDrop == 0)
    {
        DropConnection();
        return;
    }
    SFrame frame;
    const std::string problem = ParseFrame(data, size, frame);
    if (!problem.empty())
    {
        // The id lies inside the header, so it can be reported even when the length field or CRC
        // is wrong.
        const uint32_t id = size >= FrameHeaderBytes ? ReadU32BE(data + 4) : 0xFFFFFFFF;
        RecordBadFrame(problem, id, std::vector<uint8_t>(data, data + size));
        return;
    }
    // The limit covers the whole transfer, header and CRC included: with 0x4000, the largest
    // payload is 16384 - 18 = 16366 bytes.
    if (size > m_identity.maxMessageSize)
    {
        RecordBadFrame("frame longer than the maximum message size", frame.protocolId,
                       std::vector<uint8_t>(data, data + size));
        return;
    }
    // Recorded before dispatch, so a frame without a handler appears in both m_received and
    // m_unhandled.
    m_received.push_back(frame);
    auto found = m_protocols.find(frame.protocolId);
    if (found == m_protocols.end())
    {
        m_unhandled.push_back(frame);
        return;
    }
    found->second->OnFrame(frame, *this);
}

// setup must point to 8 readable bytes. Its 16-bit fields arrive low byte first: bytes 2 and 3
// holding 02 03 give value 0x0302, which AnswerDescriptor splits into type 3 (string) and index 2.
// Stalled requests are counted too.
std::optional<std::vector<uint8_t>> CEngine::HandleControl(const uint8_t* setup)
{
    Lock lock(m_mutex);
    ++m_controlRequests;
    const uint8_t requestType = setup[0];
    const uint8_t request = setup[1];
    const uint16_t value = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
    const uint16_t index = static_cast<uint16_t>(setup[4] | (setup[5] << 8));
    const uint16_t length = static_cast<uint16_t>(setup[6] | (setup[7] << 8));
    if (requestType == RequestTypeStandardIn && request == RequestGetDescriptor)
        return AnswerDescriptor(value, length);
    if (requestType == RequestTypeVendorDeviceIn || requestType == RequestTypeVendorInterfaceIn)
        return AnswerVendorRequest(requestType, request, index, length);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> CEngine::AnswerDescriptor(uint16_t value, uint16_t length)
{
    const uint8_t type = static_cast<uint8_t>(value >> 8);
    const uint8_t index = static_cast<uint8_t>(value);
    if (m_failingDescriptors.count(type))
        return std::nullopt;
    if (type == DescriptorDevice && index == 0)
        return Cut(BuildDeviceDescriptor(m_identity), length);
    if (type == DescriptorString)
    {
        auto descriptor = BuildStringDescriptor(m_identity, index);
        if (descriptor)
            return Cut(std::move(*descriptor), length);
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> CEngine::AnswerVendorRequest(uint8_t requestType, uint8_t request, uint16_t index,
                                                                 uint16_t length)
{
    if (m_failingRequests.count(request))
        return std::nullopt;
    const bool isInterface = requestType == RequestTypeVendorInterfaceIn;
    if (isInterface != IsInterfaceRequest(request))
        return std::nullopt;
    // An identity without an interface number stalls every interface request, since no index can
    // match it.
    if (isInterface && (!m_identity.interfaceNumber || index != *m_identity.interfaceNumber))
        return std::nullopt;
    auto answer = BuildVendorAnswer(m_identity, request);
    if (!answer)
        return std::nullopt;
    // The override is applied before the length the host asked for, so the smaller one wins: a
    // 4-byte answer with override 1 and asked length 4 gives 1 byte.
    auto shortened = m_replyLengths.find(request);
    if (shortened != m_replyLengths.end())
        answer = Cut(std::move(*answer), shortened->second);
    return Cut(std::move(*answer), length);
}

std::optional<std::vector<uint8_t>> CEngine::HandleDriverQuery(uint8_t query)
{
    namespace Wire = Velloria::VirtualWire;
    Lock lock(m_mutex);
    switch (query)
    {
    case Wire::QueryDriverName:
        if (!m_identity.driverName)
            return std::nullopt;
        // Sent without a terminating zero, unlike the device name in the vendor answer.
        return std::vector<uint8_t>(m_identity.driverName->begin(), m_identity.driverName->end());
    case Wire::QueryManufacturerIndex:
        return std::vector<uint8_t>{StringIndexManufacturer};
    case Wire::QueryProductIndex:
        return std::vector<uint8_t>{StringIndexProduct};
    case Wire::QuerySerialIndex:
        return std::vector<uint8_t>{StringIndexSerial};
    case Wire::QueryInterfaceIndex:
        return std::vector<uint8_t>{StringIndexInterface};
    case Wire::QueryInterfaceNumber:
        if (!m_identity.interfaceNumber)
            return std::nullopt;
        // Low byte first: interface number 0x0102 is answered as 02 01.
        return std::vector<uint8_t>{static_cast<uint8_t>(*m_identity.interfaceNumber),
                                    static_cast<uint8_t>(*m_identity.interfaceNumber >> 8)};
    default:
        return std::nullopt;
    }
}

bool CEngine::SendFrame(uint32_t protocolId, uint32_t version, uint32_t code, const std::vector<uint8_t>& payload)
{
    Lock lock(m_mutex);
    std::vector<uint8_t> bytes = BuildFrame(protocolId, version, code, payload);
    const EReplyFault fault = m_replyFault;
    // Disarmed before the fault is applied and even when no session is open, so it covers exactly
    // one SendFrame call. Direct SendRawFrame calls neither use nor clear it.
    m_replyFault = EReplyFault::None;
    switch (fault)
    {
    case EReplyFault::None:
        break;
    case EReplyFault::Drop:
        // Reports success while a session is open, so the handler cannot tell that its frame was
        // lost.
        return m_transport != nullptr;
    case EReplyFault::CorruptCrc:
        // The last byte is the low half of the CRC; inverting it forces a mismatch while the
        // length field stays right.
        bytes.back() ^= 0xFF;
        break;
    case EReplyFault::Split:
    {
        // A 19-byte frame goes out as 9 and 10 bytes. The second part is not tried when the first
        // fails.
        const size_t half = bytes.size() / 2;
        std::vector<uint8_t> first(bytes.begin(), bytes.begin() + static_cast<long>(half));
        std::vector<uint8_t> second(bytes.begin() + static_cast<long>(half), bytes.end());
        return SendRawFrame(first) && SendRawFrame(second);
    }
    case EReplyFault::Merge:
        // Appended rather than assigned, so arming Merge for two frames in a row holds both until
        // the next transfer.
        m_heldFrame.insert(m_heldFrame.end(), bytes.begin(), bytes.end());
        return m_transport != nullptr;
    }
    return SendRawFrame(bytes);
}

bool CEngine::SendRawFrame(const std::vector<uint8_t>& bytes)
{
    Lock lock(m_mutex);
    if (!m_transport)
        return false;
    if (!m_heldFrame.empty())
    {
        std::vector<uint8_t> merged = std::move(m_heldFrame);
        // A moved-from vector has no specified contents, so it is emptied explicitly; otherwise
        // old bytes could be sent again. The held bytes are given up even if the send below fails.
        m_heldFrame.clear();
        merged.insert(merged.end(), bytes.begin(), bytes.end());
        return m_transport->SendDatagram(Velloria::VirtualWire::KindBulkIn, merged);
    }
    return m_transport->SendDatagram(Velloria::VirtualWire::KindBulkIn, bytes);
}

bool CEngine::SendInterruptRecord(const std::array<uint8_t, 16>& record)
{
    Lock lock(m_mutex);
    if (!m_transport || !m_areInterruptsEnabled)
        return false;
    return m_transport->SendDatagram(Velloria::VirtualWire::KindInterruptRecord,
                                     std::vector<uint8_t>(record.begin(), record.end()));
}

void CEngine::RecordBadFrame(const std::string& reason, uint32_t protocolId, const std::vector<uint8_t>& bytes)
{
    Lock lock(m_mutex);
    m_badFrames.push_back({reason, protocolId, bytes});
}

// Only asks the transport to end; m_transport stays set until the server calls DetachSession.
void CEngine::DropConnection()
{
    Lock lock(m_mutex);
    if (m_transport)
        m_transport->Drop();
}

// Returns a reference and takes no lock, so it is meant for handlers, whose callbacks run with the
// lock held. Other threads use GetIdentityCopy.
const SIdentity& CEngine::GetIdentity() const
{
    return m_identity;
}
} // namespace VirtualInstrument
