#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <initializer_list>

class CSpinArrows;
class wxColour;
class wxPanel;
class wxTextCtrl;
class wxWindow;

// What the spin controls share: a text box with the arrows beside it, both children of the control
// and owned by the window tree. GUI thread only.
struct SSpinField
{
    // Width of the arrows beside the text box.
    static constexpr int ArrowsWidth = 16;

    wxTextCtrl* text = nullptr;
    CSpinArrows* arrows = nullptr;

    // Creates the text box (processes Enter, the given width, default height) and the arrows (as
    // high as the text box) side by side in a new sizer of the panel.
    void Create(wxPanel* panel, wxWindowID textId, wxWindowID arrowsId, int textWidth);
    // Widens the text box, never narrows it, so that the widest of the texts fits: the theme's
    // padding around the text of a text box takes more room than the layouts allow for.
    void FitTexts(std::initializer_list<wxString> texts);
    // Writes the text without a change notice, so that only the user's typing reaches the control's
    // text handler. A value outside the field's range is marked: another colour, and `rangeTip`
    // after the control's own tip.
    void Show(const wxString& value, bool isOutOfRange, const wxString& rangeTip);
    // The tip of the whole control, shown over the text box and the arrows.
    void SetTip(const wxString& tip);
    // Enables the arrows and, only when that changed their state, the text box; true when both
    // changed. False without children.
    bool Enable(bool enable);
    bool IsMarked() const { return m_isMarked; }

    // The colour of a value outside the field's range.
    static const wxColour& OutOfRangeColour();

  private:
    void ApplyTip();

    wxString m_tip;
    wxString m_rangeTip;
    bool m_isMarked = false;
};

// Posts a spin control's value event (id and object the control, `integer` as its int) to the
// control's own handler, so that its page receives it once the handler that caused it returned.
void PostSpinValueEvent(wxWindow* control, wxEventType type, int integer = 0);
// The keyboard focus back to the main view, so that its keyboard commands work again.
void ReturnFocusToView();
// The field's name for the status line: the label before the control in its sizer, else the label
// of the box around it, else "Value".
wxString FieldName(const wxWindow* control);
// Says in the status line that the control refused typed input, and why: "<field name>: <why>".
void SayRefused(const wxWindow* control, const wxString& why);
// The sentence for a sample asked onto key `wanted` that went to `target` instead (the next free key
// the way the note was turned; -1 or `from` when it stayed on `from`); empty when it went where asked.
wxString KeyMoveSentence(int wanted, int target, int from, bool isDown);
