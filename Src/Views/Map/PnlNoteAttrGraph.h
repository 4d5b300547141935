#pragma once

#include "Views/Map/MapGeometry.h"

#include <wx/panel.h>

class CKeyboard;
class wxMouseEvent;
class wxPaintEvent;

// The "Keyboard Gain" graph of the map page: the gain of every key of the focused map (key gain
// from the octave points times the key's own gain) as a step curve over key columns that line up
// with the keyboard, from -9 to +9 dB. A click on a column focuses that key. GUI thread only.
class CPnlNoteAttrGraph : public wxPanel
{
  public:
    CPnlNoteAttrGraph();

    // The note scale and focus key (not owned); nothing is painted before it is given.
    void SetKeyboard(const CKeyboard* keyboard);
    // Where the keyboard's notes lie in the graph: NoteToX + offset.
    void SetNoteOffset(int offset);
    int GetNoteOffset() const { return m_offset; }
    // Paints the graph into a device context of the panel's size.
    void Paint(wxDC& dc);

  private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void DrawColumns(wxDC& dc, int height);
    void DrawScale(wxDC& dc, int height);

    const CKeyboard* m_keyboard = nullptr;
    int m_offset = MapGeometry::DefaultNoteOffset;
    int m_range = MapGeometry::NoteGainRange;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPnlNoteAttrGraph);
    wxDECLARE_EVENT_TABLE();
};
