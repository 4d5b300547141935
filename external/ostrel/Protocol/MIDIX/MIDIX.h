#pragma once

#include "Protocol/MIDIX/MIDIXEvent.h"
#include "Protocol/ReplyTimer.h"

#include "druvo/Protocol/MIDIX/MIDIXBase.h"

class wxEvtHandler;

namespace Ostrel::Protocol::MIDIX
{
// Listener of the note-event client (the connection manager). GUI thread.
class IMIDIX
{
  public:
    virtual ~IMIDIX() = default;
    // The instrument acknowledged UpstreamEnable with this result (0 success), or the
    // acknowledgement did not come within 20,000 ms (UpstreamEnableTimeout).
    virtual void OnUpstreamEnable(int result) = 0;
    // A note on or off played on the instrument, or the port closed.
    virtual void OnNoteEvent(CMIDIXEvent& event) = 0;
};

// The program's side of the note-event protocol: switches the instrument's note reports on and off
// and turns each report into a CMIDIXEvent. It keeps no request state and refuses nothing; every
// acknowledgement is passed on as it comes. GUI thread only.
class CMIDIX : public Druvo::Protocol::MIDIX::CMIDIXBase, public Ostrel::Port::CTimeoutHandler
{
  public:
    // Result the listener gets when UpstreamEnable was not acknowledged in time (the instrument's
    // own results are small numbers; this one is the instrument-control client's time-out code).
    static constexpr int UpstreamEnableTimeout = 8;

    // Registers at the port (not owned); listener not owned; timers from factory (nullptr: the
    // process-wide one).
    CMIDIX(Druvo::Port::CPortBase* port, IMIDIX* listener, Ostrel::Port::ITimerFactory* timers = nullptr);
    ~CMIDIX() override;

    // Sends the switch and (re)starts the reply timer.
    void UpstreamEnable(bool enable);
    // Every event also goes to target first, processed at once (not owned; nullptr: none).
    void SetEventTarget(wxEvtHandler* target) { m_eventTarget = target; }

    void OnPortClosed() override;
    void OnTimeout() override;

    void OnReqNoteOff(const Druvo::Protocol::MIDIX::CReqNoteOff&) override {}
    void OnReqNoteOn(const Druvo::Protocol::MIDIX::CReqNoteOn&) override {}
    void OnReqUpstreamEnable(const Druvo::Protocol::MIDIX::CReqUpstreamEnable&) override {}
    void OnAckNoteOff(const Druvo::Protocol::MIDIX::CAckNoteOff&) override {}
    void OnAckNoteOn(const Druvo::Protocol::MIDIX::CAckNoteOn&) override {}
    void OnAckUpstreamEnable(const Druvo::Protocol::MIDIX::CAckUpstreamEnable& msg) override;
    void OnNoteOn(const Druvo::Protocol::MIDIX::CNoteOn& msg) override;
    void OnNoteOff(const Druvo::Protocol::MIDIX::CNoteOff& msg) override;

  private:
    // To the event target, then to the listener's OnNoteEvent.
    void Deliver(CMIDIXEvent& event);

    IMIDIX* m_listener;
    wxEvtHandler* m_eventTarget = nullptr;
};
} // namespace Ostrel::Protocol::MIDIX
