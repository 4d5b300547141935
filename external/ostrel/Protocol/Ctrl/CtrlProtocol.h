#pragma once

#include "Protocol/ReplyTimer.h"

#include "druvo/Protocol/Ctrl/CtrlBase.h"

#include <memory>
#include <vector>

namespace Ostrel::Protocol::Ctrl
{
// Listener of the control client. GUI thread.
class ICtrlProtocol
{
  public:
    virtual ~ICtrlProtocol() = default;
    // 0: the protocol table arrived and is stored; 1: no reply within 20,000 ms. The listener may
    // delete the client from here.
    virtual void OnProtocolReply(int result) = 0;
};

// Asks a newly opened instrument which protocols (and versions) its firmware speaks. One query at
// a time; a time-out leaves it pending until the port opens again or the late reply arrives.
class CCtrlProtocol : public Druvo::Protocol::Ctrl::CCtrlBase, public Ostrel::Port::CTimeoutHandler
{
  public:
    // Registers at the port (not owned); listener not owned; timers from factory (nullptr: the
    // process-wide one).
    CCtrlProtocol(Druvo::Port::CPortBase* port, ICtrlProtocol* listener, Ostrel::Port::ITimerFactory* timers = nullptr);
    ~CCtrlProtocol() override;

    // Sends the protocol query and starts the reply timer: 0; 2 while a query is pending (nothing
    // is sent).
    int QryProtocol();
    // From the stored reply; false / -1 without one. Ids 0 .. 14.
    bool IsProtocolSupported(int id) const;
    int GetProtocolVersion(int id) const;
    bool IsReplyAvailable() const { return m_isReplyAvailable; }
    bool IsQueryPending() const { return m_isQueryPending; }
    // The stored reply, or nullptr.
    const Druvo::Protocol::Ctrl::CRpyProtocol* GetReply() const { return m_reply.get(); }

    void OnPortOpened() override;
    void OnPortClosed() override;
    void OnTimeout() override;

    void OnReqSetSerial(const Druvo::Protocol::Ctrl::CReqSetSerial&) override {}
    void OnQryVersionSpec(const Druvo::Protocol::Ctrl::CQryVersionSpec&) override {}
    void OnReqBoot(const Druvo::Protocol::Ctrl::CReqBoot&) override {}
    void OnReqReboot(const Druvo::Protocol::Ctrl::CReqReboot&) override {}
    void OnQryProtocol(const Druvo::Protocol::Ctrl::CQryProtocol&) override {}
    void OnQryVersion(const Druvo::Protocol::Ctrl::CQryVersion&) override {}
    void OnAckSetSerial(const Druvo::Protocol::Ctrl::CAckSetSerial&) override {}
    void OnRpyVersionSpec(const Druvo::Protocol::Ctrl::CRpyVersionSpec&) override {}
    void OnRpyProtocol(const Druvo::Protocol::Ctrl::CRpyProtocol& msg) override;
    void OnRpyVersion(const Druvo::Protocol::Ctrl::CRpyVersion&) override {}

  private:
    static constexpr size_t SendBufferBytes = 0x4000;

    ICtrlProtocol* m_listener;
    std::vector<uint8_t> m_sendBuffer;
    bool m_isQueryPending = false;
    std::unique_ptr<Druvo::Protocol::Ctrl::CRpyProtocol> m_reply;
    bool m_isReplyAvailable = false;
};
} // namespace Ostrel::Protocol::Ctrl
