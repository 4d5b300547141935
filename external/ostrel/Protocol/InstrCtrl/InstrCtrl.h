#pragma once

#include "Protocol/InstrCtrl/StrokeEvent.h"
#include "Protocol/ReplyTimer.h"

#include "druvo/Protocol/InstrCtrl/InstrCtrlBase.h"

class wxEvtHandler;
class wxString;

namespace Ostrel::Protocol::InstrCtrl
{
// Listener of the instrument-control client (the connection manager). GUI thread.
class IInstrCtrl
{
  public:
    virtual ~IInstrCtrl() = default;
    // How StrokePlayedEnable ended: (0, "Success"), the instrument's non-zero result with
    // "StrokePlayedEnable failed", 1 with the port's error text, or 8 with
    // "Timeout: No reply from synth".
    virtual void OnStrokePlayedEnable(int code, const wxString& text) = 0;
    virtual void OnStrokeEvent(CStrokeEvent& event) = 0;
};

// The program's side of the instrument-control protocol. Of the family it uses only the stroke
// reports: it switches them on and off and turns each report into a CStrokeEvent. It refuses
// nothing; every acknowledgement is passed on as it comes. GUI thread only.
class CInstrCtrl : public Druvo::Protocol::InstrCtrl::CInstrCtrlBase, public Ostrel::Port::CTimeoutHandler
{
  public:
    enum EState : int
    {
        StateOpen = 0,
        StateClosed = 1,   // at construction and after the port closed
        StateTimedOut = 2, // the enable was not acknowledged (time-out or port error)
        StateEnableSent = 18,
    };

    // Codes of OnStrokePlayedEnable besides the instrument's own results.
    static constexpr int CodePortError = 1;
    static constexpr int CodeTimeout = 8;

    // Registers at the port (not owned); listener not owned; timers from factory (nullptr: the
    // process-wide one).
    CInstrCtrl(Druvo::Port::CPortBase* port, IInstrCtrl* listener, Ostrel::Port::ITimerFactory* timers = nullptr);
    ~CInstrCtrl() override;

    // Sends the switch, enters StateEnableSent and (re)starts the reply timer.
    void StrokePlayedEnable(bool enable);
    // Stroke events are also posted to target (not owned; nullptr: none).
    void SetEventTarget(wxEvtHandler* target) { m_eventTarget = target; }
    EState GetState() const { return m_state; }

    void OnPortOpened() override;
    void OnPortClosed() override;
    void OnPortError(const Druvo::Port::SPortResult& result) override;
    void OnTimeout() override;

    void OnReqStrokeEnable(const Druvo::Protocol::InstrCtrl::CReqStrokeEnable&) override {}
    void OnQryGetNoteParamMap(const Druvo::Protocol::InstrCtrl::CQryGetNoteParamMap&) override {}
    void OnReqSetNoteParamMap(const Druvo::Protocol::InstrCtrl::CReqSetNoteParamMap&) override {}
    void OnQryGetNoteParam(const Druvo::Protocol::InstrCtrl::CQryGetNoteParam&) override {}
    void OnReqSetNoteParam(const Druvo::Protocol::InstrCtrl::CReqSetNoteParam&) override {}
    void OnQryGetInstrParam(const Druvo::Protocol::InstrCtrl::CQryGetInstrParam&) override {}
    void OnReqSetInstrParam(const Druvo::Protocol::InstrCtrl::CReqSetInstrParam&) override {}
    void OnQryGetInstr(const Druvo::Protocol::InstrCtrl::CQryGetInstr&) override {}
    void OnReqSetInstr(const Druvo::Protocol::InstrCtrl::CReqSetInstr&) override {}
    void OnAckStrokeEnable(const Druvo::Protocol::InstrCtrl::CAckStrokeEnable& msg) override;
    void OnRpyGetNoteParamMap(const Druvo::Protocol::InstrCtrl::CRpyGetNoteParamMap&) override {}
    void OnAckSetNoteParamMap(const Druvo::Protocol::InstrCtrl::CAckSetNoteParamMap&) override {}
    void OnRpyGetNoteParam(const Druvo::Protocol::InstrCtrl::CRpyGetNoteParam&) override {}
    void OnAckSetNoteParam(const Druvo::Protocol::InstrCtrl::CAckSetNoteParam&) override {}
    void OnRpyGetInstrParam(const Druvo::Protocol::InstrCtrl::CRpyGetInstrParam&) override {}
    void OnAckSetInstrParam(const Druvo::Protocol::InstrCtrl::CAckSetInstrParam&) override {}
    void OnRpyGetInstr(const Druvo::Protocol::InstrCtrl::CRpyGetInstr&) override {}
    void OnAckSetInstr(const Druvo::Protocol::InstrCtrl::CAckSetInstr&) override {}
    void OnStroke(const Druvo::Protocol::InstrCtrl::CStroke& msg) override;

  private:
    IInstrCtrl* m_listener;
    wxEvtHandler* m_eventTarget = nullptr;
    EState m_state = StateClosed;
};
} // namespace Ostrel::Protocol::InstrCtrl
