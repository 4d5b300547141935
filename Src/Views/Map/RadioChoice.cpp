/*
 * Marks and reads one choice of a radio group, with a hidden extra button taking the mark when no
 * visible one should have it.
 */
#include "Views/Map/RadioChoice.h"

#include <wx/radiobut.h>

#include <algorithm>

void CRadioChoice::Attach(std::vector<wxRadioButton*> buttons, wxRadioButton* none)
{
    m_buttons = std::move(buttons);
    m_none = none;
    if (m_none)
        m_none->Hide();
}

void CRadioChoice::Show(int index)
{
    if (index >= 0 && index < static_cast<int>(m_buttons.size()) && m_buttons[index])
    {
        m_buttons[index]->SetValue(true);
        return;
    }
    if (m_none)
        m_none->SetValue(true);
}

int CRadioChoice::GetSelection() const
{
    // Null entries are skipped but keep their index: in {a, null, c} a set c gives 2.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i] && m_buttons[i]->GetValue())
            return static_cast<int>(i);
    return -1;
}

bool CRadioChoice::Contains(const wxRadioButton* button) const
{
    return button && std::find(m_buttons.begin(), m_buttons.end(), button) != m_buttons.end();
}
