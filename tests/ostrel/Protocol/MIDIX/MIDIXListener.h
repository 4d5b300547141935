#pragma once

#include "common/LineLog.h"

#include "Protocol/MIDIX/MIDIX.h"

#include <wx/event.h>

#include <string>
#include <vector>

using MIDIXLines = std::vector<std::string>;

inline std::string MIDIXLine(const Ostrel::Protocol::MIDIX::CMIDIXEvent& e)
{
    return "Event " + std::to_string(e.GetKind()) + " " + std::to_string(e.GetValue1()) + " " +
           std::to_string(e.GetValue2());
}

// Notes every report of the note-event client as one line ("Enable 0", "Event 0 60 100").
class CMIDIXListener : public Ostrel::Protocol::MIDIX::IMIDIX, public CLineLog
{
  public:
    void OnUpstreamEnable(int result) override { m_log.push_back("Enable " + std::to_string(result)); }
    void OnNoteEvent(Ostrel::Protocol::MIDIX::CMIDIXEvent& event) override { m_log.push_back(MIDIXLine(event)); }
};

// An event target that notes what it processes in the same log, marked "Target".
class CMIDIXTarget : public wxEvtHandler
{
  public:
    explicit CMIDIXTarget(MIDIXLines& log) : m_log(log)
    {
        Bind(wxEVT_MIDIX_NOTE, [this](Ostrel::Protocol::MIDIX::CMIDIXEvent& e)
             { m_log.push_back("Target " + MIDIXLine(e) + (e.GetId() == wxID_ANY ? "" : " with an id")); });
    }
    MIDIXLines& m_log;
};
