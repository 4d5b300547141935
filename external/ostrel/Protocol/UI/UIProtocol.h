#pragma once

#include "Protocol/ReplyTimer.h"

#include "druvo/Protocol/UI/UIBase.h"

#include <array>
#include <cstdint>
#include <vector>

class wxString;

namespace Ostrel::Protocol::UI
{
using Elements = std::array<Druvo::Protocol::UI::SElement, Druvo::Protocol::UI::MaxElements>;

// Listener of the display client (the display manager). GUI thread; the client touches nothing
// after a call, so the listener may delete it from there.
class IUIFinish
{
  public:
    virtual ~IUIFinish() = default;
    // The begin request ended: failed when the instrument answered a non-zero result, or when no
    // answer came (time-out, port error).
    virtual void OnBeginDone(bool failed) = 0;
    // The end request ended, as above.
    virtual void OnEndDone(bool failed) = 0;
    // The info query ended: result 0 with the element count (0 .. 8) and the elements; any other
    // result (1) with count 0 and the elements of the last successful reply.
    virtual void OnInfoDone(int result, int count, const Elements& elements) = 0;
};

// The program's side of the display protocol: takes the instrument's display over (begin), shows
// texts and progress values on its first element, gives it back (end), and asks what it offers
// (info). One request that expects a reply at a time, under the 20,000 ms reply timer; texts and
// progress values need no reply. Replies that arrive out of turn are ignored. A client that failed
// (a failed end, no reply, a port error while waiting) refuses everything for the rest of its life;
// the display manager makes a new one at the next connection. GUI thread only.
class CUIProtocol : public Druvo::Protocol::UI::CUIBase, public Ostrel::Port::CTimeoutHandler
{
  public:
    enum EState : int
    {
        StateIdle = 1,
        StateInfo = 2,  // info query sent; also kept after a failed info reply
        StateBegin = 3, // begin request sent
        StateEnd = 4,   // end request sent
        StateFailed = 5,
    };

    // Results of the operations.
    enum EResult : int
    {
        ResultSent = 0,
        ResultNotIdle = 2,   // waiting for a reply, or failed
        ResultNoElement = 3, // no successful info reply has named a display element yet
    };

    // Result the listener's OnInfoDone gets for a failed query.
    static constexpr int InfoFailed = 1;

    // Registers at the port (not owned); listener not owned; timers from factory (nullptr: the
    // process-wide one).
    CUIProtocol(Druvo::Port::CPortBase* port, IUIFinish* listener, Ostrel::Port::ITimerFactory* timers = nullptr);
    ~CUIProtocol() override;

    int ReqBegin();
    int ReqEnd();
    int QryInfo();
    // Shows value on element 0 (flag 1 when element 0's mode is above 1); no reply, no state change.
    [[nodiscard]] int SendProgress(int value);
    // Shows the text's first 33 characters on element 0; no reply, no state change.
    [[nodiscard]] int SendText(const wxString& text);

    EState GetState() const { return m_state; }
    int GetElementCount() const { return m_elementCount; }
    const Elements& GetElements() const { return m_elements; }

    void OnTimeout() override;
    void OnPortError(const Druvo::Port::SPortResult& result) override;

    void OnReqProgress(const Druvo::Protocol::UI::CReqProgress&) override {}
    void OnReqText(const Druvo::Protocol::UI::CReqText&) override {}
    void OnQryInfo(const Druvo::Protocol::UI::CQryInfo&) override {}
    void OnReqEnd(const Druvo::Protocol::UI::CReqEnd&) override {}
    void OnReqBegin(const Druvo::Protocol::UI::CReqBegin&) override {}
    void OnRpyInfo(const Druvo::Protocol::UI::CRpyInfo& msg) override;
    void OnAckEnd(const Druvo::Protocol::UI::CAckEnd& msg) override;
    void OnAckBegin(const Druvo::Protocol::UI::CAckBegin& msg) override;

  private:
    static constexpr size_t SendBufferBytes = 4096;

    // Sends a request that expects a reply and waits for it in state.
    [[nodiscard]] int SendRequest(Druvo::Port::CMsgBase& msg, EState state);
    // The awaited reply will not come: the client fails and tells the listener that its request
    // failed.
    void FailPending();

    IUIFinish* m_listener;
    std::vector<uint8_t> m_sendBuffer;
    EState m_state = StateIdle;
    // A request was sent and neither its reply nor its failure has been reported.
    bool m_isReplyAwaited = false;
    int m_elementCount = 0;
    Elements m_elements{};
};
} // namespace Ostrel::Protocol::UI
