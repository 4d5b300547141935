#pragma once

#include "common/LineLog.h"

#include "Protocol/InstrCtrl/InstrCtrl.h"

#include <wx/event.h>
#include <wx/string.h>

#include <string>
#include <vector>

using InstrLines = std::vector<std::string>;

inline std::string StrokeLine(const Ostrel::Protocol::InstrCtrl::CStrokeEvent& e)
{
    return "Stroke " + std::to_string(e.GetKind()) + " " + std::to_string(e.GetPortClosed()) + " " +
           std::to_string(e.GetValue1()) + " " + std::to_string(e.GetValue2());
}

// Notes every report of the instrument-control client as one line ("Enable 0 Success",
// "Stroke 1 0 1234 60").
class CInstrCtrlListener : public Ostrel::Protocol::InstrCtrl::IInstrCtrl, public CLineLog
{
  public:
    void OnStrokePlayedEnable(int code, const wxString& text) override
    {
        m_log.push_back("Enable " + std::to_string(code) + " " + text.utf8_string());
    }
    void OnStrokeEvent(Ostrel::Protocol::InstrCtrl::CStrokeEvent& event) override
    {
        m_log.push_back(StrokeLine(event));
    }
};

// An event target that notes the events posted to it once they are processed, marked "Target".
class CStrokeTarget : public wxEvtHandler
{
  public:
    CStrokeTarget()
    {
        Bind(wxEVT_INSTR_STROKE,
             [this](Ostrel::Protocol::InstrCtrl::CStrokeEvent& e) { m_log.push_back("Target " + StrokeLine(e)); });
    }
    InstrLines m_log;
};
