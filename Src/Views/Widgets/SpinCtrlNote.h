#pragma once

#include "Views/PnlCustomBase.h"
#include "Views/Widgets/SpinField.h"
#include "Views/Widgets/SpinModels.h"

class wxSpinEvent;
class wxToolTip;

// Posted by CSpinCtrlNote when its note changed (unless set quietly); GetInt is 1 when the new note
// is lower than the old one, 0 when higher.
wxDECLARE_EVENT(wxEVT_SPINCTRLNOTE_VALUE, wxCommandEvent);

// A key shown by its note name ("C2"). A complete name typed into the box ("A3", "F#4", "Bb2",
// "c4") takes effect at once, without Enter, and the box then shows the canonical name; the arrows
// step by a semitone. Notes outside the editor's keys are refused and the box gets the current name
// back. Notes outside the marked range (the instrument's keys, when the page gives them) are shown
// marked. GUI thread only.
class CSpinCtrlNote : public CPnlCustomBase
{
  public:
    static constexpr int TextId = 30600;
    static constexpr int ArrowsId = 30601;
    // The text box width, whatever the layout gives.
    static constexpr int TextWidth = 32;

    CSpinCtrlNote() = default;

    // Note 36 (C2).
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // True when the note lies within the editor's keys. Posts the value event when the note changed,
    // unless set quietly. Either way the box shows the current note's name.
    bool SetNote(int note);
    // SetNote without an event: how a page shows a note.
    void SetNoteQuiet(int note);
    int GetNote() const { return m_model.GetNote(); }
    // The keys shown unmarked (the instrument's keys); notes outside are marked.
    void SetMarkedRange(int low, int high);
    bool Enable(bool enable = true) override;
    bool IsMarked() const { return m_field.IsMarked(); }
    const CNoteSpinModel& GetModel() const { return m_model; }

  protected:
    void DoSetToolTip(wxToolTip* tip) override;

  private:
    void ShowModel();
    void OnTextEnter(wxCommandEvent& event);
    void OnText(wxCommandEvent& event);
    // Says in the status line that the typed text names no note.
    void SayNotANote(const wxString& text) const;
    void OnSpinUp(wxSpinEvent& event);
    void OnSpinDown(wxSpinEvent& event);

    CNoteSpinModel m_model;
    SSpinField m_field;
    // While set, a note change posts no event.
    bool m_isQuiet = false;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CSpinCtrlNote);
    wxDECLARE_EVENT_TABLE();
};
