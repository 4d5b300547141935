#pragma once

#include "Views/ViewPages.h"
#include "Views/Widgets/KeyboardLayout.h"

#include <wx/brush.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/pen.h>
#include <wx/weakref.h>

#include <vector>

class CMapZone;
class wxDC;
class wxMouseEvent;
class wxWindow;

// A key of the on-screen keyboard was clicked (or chosen by the arrow keys): its note, the zone id
// of its mark (-1 none), and whether Ctrl was held and the right button used (a context request).
class wxPnlKeyboardEvent : public wxCommandEvent
{
  public:
    wxPnlKeyboardEvent(wxEventType type = wxEVT_NULL, int id = -1) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new wxPnlKeyboardEvent(*this); }

    int GetKey() const { return m_key; }
    int GetZoneID() const { return m_zoneID; }
    bool IsControlDown() const { return m_isControlDown; }
    bool IsRightButton() const { return m_isRightButton; }
    void Set(int key, int zoneID, bool isControlDown, bool isRightButton)
    {
        m_key = key;
        m_zoneID = zoneID;
        m_isControlDown = isControlDown;
        m_isRightButton = isRightButton;
    }

  private:
    int m_key = 0;
    int m_zoneID = -1;
    bool m_isControlDown = false;
    bool m_isRightButton = false;
};

wxDECLARE_EVENT(wxEVT_PNL_KEYBOARD, wxPnlKeyboardEvent);

// Where the keyboard reads the zones of the focused map for its key colours: the focus object,
// unless another source is given. GUI thread only.
class IKeyZones
{
  public:
    virtual ~IKeyZones() = default;
    // The key (m_no) of the zone that plays `key` in the focused map; -1 when none.
    virtual int GetZoneAtKey(int key) const = 0;
    // The focused map's zone rooted at key `no`; null when none.
    virtual const CMapZone* FindMapZone(int no) const = 0;
};

// The one keyboard of the main view, shown by a panel in every page's top bar: which keys are zone
// roots, which are held down, which is focused, and a pen and brush per key cached from the focused
// map's zones. It paints into any device context, turns clicks into keyboard events for its target
// (the main view), and maps notes to x positions for the graphs drawn under it. GUI thread only.
class CKeyboard : public wxEvtHandler, public IKeyboardModel
{
  public:
    // Notes 0..126 have a state.
    static constexpr int KeyCount = 127;

    struct SKeyState
    {
        bool isZoneEnabled = false; // the zone rooted at this key is enabled
        bool isZoneRoot = false;    // a zone of the focused map has this key as its m_no
        int zoneID = -1;
        bool isPressed = false;
    };
    struct SKeyStyle
    {
        bool isValid = false;
        wxPen pen;
        wxBrush brush;
        bool isZoneRoot = false; // the focused map has a zone whose m_no is this key
        bool rootPlays = false;  // the zone that plays this key is the zone rooted at it
    };

    CKeyboard();
    // `target` (not owned) receives the keyboard events; the keys show the editor's notes (17..108)
    // on `background`.
    CKeyboard(wxEvtHandler* target, const wxColour& background);
    ~CKeyboard() override;

    // Reads the zones from `zones` (not owned) instead of the focus object; null goes back to it.
    void SetZoneSource(const IKeyZones* zones);

    // The displayed notes; called by the constructor.
    void SetDisplayRange(int lowest, int highest);
    // The bracketed keys (the instrument's); false and no change outside the displayed notes.
    bool SetRange(int low, int high) override;
    int GetLowNote() const { return m_layout.GetLowNote(); }
    int GetHighNote() const { return m_layout.GetHighNote(); }
    int GetBracketLow() const { return m_bracketLow; }
    int GetBracketHigh() const { return m_bracketHigh; }
    const CKeyboardLayout& GetLayout() const { return m_layout; }
    int NoteToX(int note) const { return m_layout.NoteToX(note); }
    int NoteToXEnd(int note) const { return m_layout.NoteToXEnd(note); }
    int GetWhiteKeyWidth() const { return CKeyboardLayout::GetWhiteKeyWidth(); }
    // The note under the mouse, 0 when none.
    int HitTest(const wxMouseEvent& event) const;

    void ClearKeyMarks() override;
    void SetKeyMark(int key, int zoneID, bool enabled) override;
    void SetFocusKey(int key) override;
    int GetFocusKey() const { return m_focusKey; }
    // Computes the styles of the displayed keys below the highest (which follows at its first paint).
    void RebuildKeyStyles() override;
    void RefreshPanels() override;
    void SetKeyPressed(int key, bool pressed) override;
    void SetAllKeysPressed(bool pressed) override;
    const SKeyState& GetKeyState(int key) const;
    const SKeyStyle& GetKeyStyle(int key) const;
    // The cached brush and pen of a key, valid or not.
    const wxBrush& GetKeyBrush(int key) const { return GetKeyStyle(key).brush; }
    const wxPen& GetKeyPen(int key) const { return GetKeyStyle(key).pen; }
    const wxBrush& GetFocusBrush() const { return m_focusBrush; }

    // Paints the whole keyboard into a `width` x `height` area at (0, 0).
    void Paint(wxDC& dc, int width, int height);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    // The next key above (below) the focus key with an enabled zone, or with `anyKey` simply the
    // neighbour; posts a keyboard event for it. Nothing when there is none.
    void SelectNextKey(bool anyKey) override;
    void SelectPreviousKey(bool anyKey) override;

    // Panels repainted after a change; a destroyed panel drops out by itself.
    void AddPanel(wxWindow* panel);
    void RemovePanel(wxWindow* panel);

  private:
    void CreateResources(const wxColour& background);
    void ComputeKeyStyle(int key);
    // The style of a displayed key, computed first when it is not valid.
    const SKeyStyle& UsableStyle(int key);
    void InvalidateStyles();
    void PostKey(int key, bool isControlDown, bool isRightButton);
    int ZoneAtKey(int key) const;
    const CMapZone* FindMapZone(int no) const;
    // The keys are whole-pixel rectangles, lines and dots, written straight into an image that is
    // then drawn at once (a device context would spend milliseconds on hundreds of paths).
    void PaintKeys(int width, int height);
    wxColour DotColour(const SKeyStyle& style, bool isPressed) const;
    // The octave label "C<octave>" as a grey-level mask, drawn once.
    const wxImage& LabelMask(int octave);

    SKeyState m_states[KeyCount];
    SKeyStyle m_styles[KeyCount];
    CKeyboardLayout m_layout;
    int m_bracketLow = 0;
    int m_bracketHigh = 0;
    int m_focusKey = -1;
    wxColour m_background;
    wxBrush m_backgroundBrush;
    wxPen m_focusPen;
    wxPen m_zonePen;
    wxPen m_plainPen;
    wxPen m_greyPen;
    wxBrush m_greyBrush;
    wxBrush m_focusBrush;
    wxBrush m_pressedBrush;
    wxBrush m_rootDotBrush;
    wxPen m_dotPen;
    wxPen m_bracketPen;
    wxBrush m_bracketBrush;
    std::vector<wxWeakRef<wxWindow>> m_panels;
    // The keys' picture, kept between paints of the same size.
    wxImage m_canvas;
    std::vector<wxImage> m_labelMasks;
    wxEvtHandler* m_target = nullptr;
    const IKeyZones* m_zones = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CKeyboard);
};
