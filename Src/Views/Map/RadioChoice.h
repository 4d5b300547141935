#pragma once

#include <vector>

class wxRadioButton;

// A group of native radio buttons that can also show "none set". GTK always keeps one button of a
// group set, so the group carries one more, hidden button that is set instead; what the document
// holds is never changed by showing it. GUI thread only.
class CRadioChoice
{
  public:
    // The visible buttons in order and the hidden one of the same group (not owned).
    void Attach(std::vector<wxRadioButton*> buttons, wxRadioButton* none);
    // Sets the button of that index; any other index shows none set.
    void Show(int index);
    // The index of the set visible button; -1 when none is.
    int GetSelection() const;
    bool Contains(const wxRadioButton* button) const;

  private:
    std::vector<wxRadioButton*> m_buttons;
    wxRadioButton* m_none = nullptr;
};
