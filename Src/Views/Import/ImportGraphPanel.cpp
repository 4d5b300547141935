/*
 * Shows the open file's waveform with one region per stroke taken from it, and turns mouse and
 * menu actions into selection, focus, zoom and split. The page owns the open file; this class
 * keeps the selection, the focused region, and the stroke and position of the last right click. A
 * left press or release changes the selection and perhaps the focus, then notifies the focus, or
 * refreshes the page when there is none. Redraw puts the kept state on the graph. MakeContextMenu
 * must run before RunMenuCommand, because the commands act on the stroke and position it stored.
 */
#include "Views/Import/ImportGraphPanel.h"

#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Model/ZoneOperations.h"
#include "Views/AppServices.h"
#include "Views/Import/ImportPageHelpers.h"
#include "Views/Import/ManualAssignBox.h"
#include "Views/ImportView.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/WaveGraph/PnlWavePlot.h"
#include "Views/Widgets/Keyboard.h"

#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>

namespace
{
// Regions of strokes that do not sound in the focused map.
const wxColour RegionGreyBrush(223, 223, 223);
const wxColour RegionGreyPen(180, 180, 180);
// As the keyboard draws the key of a zone: the focused key in the focus colours, other keys in
// their zone's colour.
const wxColour FocusKeyPen(100, 100, 100);
const wxColour FocusKeyBrush(239, 220, 128);
// Only the pen is fixed for these keys; RegionStyle takes the brush from the zone.
const wxColour ZoneKeyPen(120, 120, 120);
} // namespace

CImportGraphPanel::CImportGraphPanel(CImportView& page) : m_page(page)
{
    m_fileLabel = FindLayoutControl<wxStaticText>(&page, "ID_STATIC_IMPORT_VIEW_FILE", "wxStaticText");
    m_graph = FindLayoutControl<CPnlWaveGraph>(&page, "ID_PANEL_IMPORT_WAVEGRAPH", "CPnlWaveGraph");
    // The graph sends its events up to the page, and the context menus pop up over the page.
    page.Bind(wxEVT_PNL_WAVEGRAPH, &CImportGraphPanel::OnWaveGraphEvent, this);
    // One handler serves the whole ID range, so a new menu ID must lie between MenuAssign and
    // MenuNothing to arrive here.
    page.Bind(wxEVT_MENU, &CImportGraphPanel::OnMenu, this, MenuAssign, MenuNothing);
    if (!m_graph)
        return;
    m_graph->AttachXAxisManager(wxWindow::FindWindowById(XRCID("ID_PANEL_XAXISMANAGER"), &page));
    m_graph->AttachYAxisManager(wxWindow::FindWindowById(XRCID("ID_PANEL_YAXISMANAGER"), &page));
    // ResetZoom returns to these same two presets; change them together.
    m_graph->SetXZoomPreset(0);
    m_graph->SetYZoomPreset(2);
    m_graph->ShowXGrid(false);
    m_graph->SetAnchor(0, 0.0);
    m_graph->ForbidNegativeView();
}

// ---- Selection ----

bool CImportGraphPanel::HasSelection() const
{
    // A selection counts only when it is not empty and lies within the open file. With a length of
    // 1000, 200 to 300 counts; 200 to 200 (a plain click), 900 to 1100 and a reversed range do
    // not.
    const CStrokeProxy* proxy = m_page.GetFileProxy();
    return proxy && m_selectionStart >= 0 && m_selectionEnd <= proxy->GetLength() &&
           m_selectionEnd - m_selectionStart > 0;
}

void CImportGraphPanel::SetSelectionRange(int start, int end)
{
    // The values are stored unchecked; HasSelection decides later whether they form a usable
    // range.
    m_selectionStart = start;
    m_selectionEnd = end;
}

void CImportGraphPanel::SetSelectionStart(int position)
{
    GetAppServices().FocusView();
    const CStrokeProxy* proxy = m_page.GetFileProxy();
    if (!proxy)
        return;
    const int length = proxy->GetLength();
    // A start beyond the end is pulled to two positions before it: with the end at 500, 600
    // becomes 498. With the end at 1 this gives -1, which the clamp below raises to 0.
    if (position > m_selectionEnd)
        position = m_selectionEnd - 2;
    // std::clamp needs an upper bound not below the lower one, hence the max around the length.
    position = std::clamp(position, 0, std::max(length, 0));
    // If the end is negative, even a start of 0 lies past it, and the old start is kept.
    if (position <= m_selectionEnd && position <= length)
        m_selectionStart = position;
    // Sent even when the start was not taken, so that the views show the value that holds.
    if (CFocus* focus = CFocus::Get())
        focus->NotifyDataChanged();
    else
        m_page.RefreshView();
}

void CImportGraphPanel::SetSelectionEnd(int position)
{
    GetAppServices().FocusView();
    const CStrokeProxy* proxy = m_page.GetFileProxy();
    if (!proxy)
        return;
    const int length = proxy->GetLength();
    // The mirror of SetSelectionStart: with the start at 500, 400 becomes 502. Near the end of the
    // file the clamp wins: with a length of 1000 and the start at 999, 1001 becomes 1000.
    if (position < m_selectionStart)
        position = m_selectionStart + 2;
    position = std::clamp(position, 0, std::max(length, 0));
    // A start that lies beyond the file's length leaves the old end in place.
    if (position >= m_selectionStart && position <= length)
        m_selectionEnd = position;
    if (CFocus* focus = CFocus::Get())
        focus->NotifyDataChanged();
    else
        m_page.RefreshView();
}

// ---- The open file ----

void CImportGraphPanel::ForgetStroke(int globalID)
{
    RemoveRegion(globalID);
    // Both remembered IDs are cleared whichever stroke they name, so that no later menu command or
    // redraw refers to the stroke that is going away.
    m_contextStroke = -1;
    m_focusedRegion = -1;
}

void CImportGraphPanel::RemoveRegion(int globalID)
{
    if (m_graph)
        m_graph->RemoveRegion(globalID);
}

void CImportGraphPanel::ClearStroke()
{
    if (m_graph)
        m_graph->ClearStroke();
}

void CImportGraphPanel::ResetZoom()
{
    if (!m_graph)
        return;
    m_graph->ClearStroke();
    m_graph->SetXZoomPreset(0);
    m_graph->SetYZoomPreset(2);
}

void CImportGraphPanel::ShowOpenFile()
{
    CStrokeProxy* proxy = m_page.GetFileProxy();
    if (!m_graph || !proxy)
        return;
    // What belongs to the previous file goes first; DrawRegions adds the regions of the new one.
    m_graph->ClearMarkers();
    m_graph->ClearRegions();
    m_graph->ShowMarkers(true);
    // An anchor kept from a longer file may lie past the end of this one: 90000 in a file of 50000
    // goes back to 0.
    if (m_graph->GetAnchor() > proxy->GetLength())
        m_graph->SetAnchor(0, 0.0);
    m_graph->SetStroke(proxy);
    // The zoom settings are given their own current values, so that they carry over to the stroke
    // just set.
    m_graph->SetXZoomPreset(m_graph->GetXZoomPreset());
    m_graph->SetYZoom(m_graph->GetYZoom(), true);
    m_graph->EnableSelection(true);
    m_graph->RecomputeView();
}

void CImportGraphPanel::EnableAxisControls(bool enable)
{
    if (!m_graph)
        return;
    m_graph->EnableXAxisControls(enable);
    m_graph->EnableYAxisControls(enable);
}

void CImportGraphPanel::Redraw()
{
    const bool isFileOpen = m_page.GetAudioFileID() != -1;
    if (m_fileLabel)
        m_fileLabel->SetLabel(isFileOpen ? AbbreviatePath(m_page.GetOpenFilePath()) : wxString("No file opened"));
    if (!m_graph)
        return;
    if (!isFileOpen)
        m_graph->ClearStroke();
    // Does nothing without an open file's proxy, so the call is harmless after the stroke was
    // cleared above.
    DrawRegions();
    if (HasSelection())
        m_graph->SetSelection(m_selectionStart, m_selectionEnd);
    else
        m_graph->SetSelection(0, 0);
    // Comes after the regions and the selection are set, so that the overlays take in both. The
    // plot is then repainted without erasing its background, which avoids flicker.
    m_graph->UpdateOverlays();
    if (m_graph->GetPlot())
        m_graph->GetPlot()->Refresh(false);
}

// Rebuilds the regions from the document each time instead of tracking changes. The strokes of the
// open file are gathered from all zones first, because their drawing order is settled before any
// is added.
void CImportGraphPanel::DrawRegions()
{
    CProjectDoc* doc = CProjectDoc::Get();
    CFocus* focus = CFocus::Get();
    const CStrokeProxy* proxy = m_page.GetFileProxy();
    if (!m_graph || !doc || !proxy)
        return;
    m_graph->ClearRegions();
    const int openFile = m_page.GetAudioFileID();
    const int focusedKey = FocusedZoneKey();
    struct SEntry
    {
        const CCommonStroke* stroke;
        int key;
    };
    std::vector<SEntry> entries;
    for (int z = 0; z < doc->GetZoneCount(); ++z)
    {
        const CCommonZone* zone = doc->GetZone(z);
        for (int i = 0; i < zone->GetStrokeCount(); ++i)
            if (zone->GetStroke(i)->GetFileID() == openFile)
                entries.push_back({zone->GetStroke(i), zone->m_no});
    }
    // The focused stroke's region goes last, so that it lies on top.
    std::stable_partition(entries.begin(), entries.end(),
                          [&](const SEntry& e) { return e.stroke->GetGlobalID() != m_focusedRegion; });
    for (const SEntry& entry : entries)
    {
        const int id = entry.stroke->GetGlobalID();
        const bool isFocused = id == m_focusedRegion;
        const bool isEnabled = focus && focus->IsStrokeEnabled(id);
        wxBrush brush(RegionGreyBrush);
        wxPen pen(RegionGreyPen);
        // Grey stays for a stroke that is neither enabled nor focused, and for a zone without a
        // key (below 0). A disabled stroke that has the focus still gets its key's colours.
        if ((isEnabled || isFocused) && entry.key >= 0)
            RegionStyle(entry.key, focusedKey, brush, pen);
        const int start = proxy->ToPosition(entry.stroke->m_begin);
        const int end = proxy->ToPosition(entry.stroke->m_end);
        // The region carries the stroke's global ID, so a hit test in the graph yields an ID the
        // document can look up.
        m_graph->AddRegion(start, end, id, brush, pen);
    }
}

void CImportGraphPanel::RegionStyle(int key, int focusedKey, wxBrush& brush, wxPen& pen) const
{
    // The keyboard's own brush and pen of the key, so that a region looks like its key.
    if (m_keyboard)
    {
        brush = m_keyboard->GetKeyBrush(key);
        pen = m_keyboard->GetKeyPen(key);
        return;
    }
    CFocus* focus = CFocus::Get();
    const CMapZone* mapZone = focus ? focus->FindMapZone(key) : nullptr;
    // Brush and pen are left untouched here, so the caller's greys stand for a zone that is
    // missing from the map or disabled.
    if (!mapZone || !mapZone->IsEnabled())
        return;
    if (key == focusedKey)
    {
        brush = wxBrush(FocusKeyBrush);
        pen = wxPen(FocusKeyPen);
        return;
    }
    const SZoneColour& colour = mapZone->GetColour();
    brush = wxBrush(wxColour(colour.red, colour.green, colour.blue));
    pen = wxPen(ZoneKeyPen);
}

// Gives the stroke of the open file at a position, both bounds included, or -1. Where strokes
// overlap, the focused one wins, as it is also drawn on top; otherwise the first in zone and layer
// order is taken. With strokes 100 to 200 and 150 to 300, position 180 gives the second only if it
// has the focus.
int CImportGraphPanel::FindRegionAt(int position) const
{
    CProjectDoc* doc = CProjectDoc::Get();
    const int openFile = m_page.GetAudioFileID();
    if (!doc || openFile == -1)
        return -1;
    if (const CCommonStroke* focused = m_focusedRegion != -1 ? doc->FindStroke(m_focusedRegion) : nullptr)
        if (focused->GetFileID() == openFile && focused->m_begin <= position && position <= focused->m_end)
            return m_focusedRegion;
    for (int z = 0; z < doc->GetZoneCount(); ++z)
    {
        const CCommonZone* zone = doc->GetZone(z);
        for (int i = 0; i < zone->GetStrokeCount(); ++i)
        {
            const CCommonStroke* stroke = zone->GetStroke(i);
            if (stroke->GetFileID() == openFile && stroke->m_begin <= position && position <= stroke->m_end)
                return stroke->GetGlobalID();
        }
    }
    return -1;
}

// ---- Mouse and menus ----

void CImportGraphPanel::OnWaveGraphEvent(wxPnlWaveGraphEvent& event)
{
    CProjectDoc* doc = CProjectDoc::Get();
    CFocus* focus = CFocus::Get();
    if (!doc || !m_graph || !m_page.GetFileProxy())
        return;
    switch (event.m_kind)
    {
    case wxPnlWavePlotEvent::LeftDown:
    {
        // A press starts an empty selection. Its start also serves as the cursor, which
        // SplitAtCursor reads.
        m_selectionStart = m_selectionEnd = event.m_position;
        const wxIntPtr id = m_graph->FindRegionAt(event.m_position);
        int zoneID = -1;
        int layer = -1;
        // A press on a region moves the focus to its stroke. Within the focused zone only the
        // layer changes; otherwise zone and layer are selected together.
        if (focus && id != -1 && doc->LocateStroke(static_cast<int>(id), zoneID, layer))
        {
            if (zoneID == focus->GetZoneID())
                focus->SelectLayer(layer, false);
            else
                focus->SelectZoneStroke(zoneID, layer, false);
        }
        m_graph->ShowCursorAt(event.m_position);
        break;
    }
    case wxPnlWavePlotEvent::LeftUp:
        m_selectionEnd = event.m_position;
        // A drag to the left ends before it began: a press at 800 and a release at 300 are stored
        // as 300 to 800.
        if (m_selectionEnd < m_selectionStart)
            std::swap(m_selectionStart, m_selectionEnd);
        m_page.GetManualBox().UpdateSelectionTexts();
        break;
    case wxPnlWavePlotEvent::RightDown:
    {
        // MakeContextMenu expects ordered bounds when it tests whether the click lies in the
        // selection.
        if (m_selectionEnd < m_selectionStart)
            std::swap(m_selectionStart, m_selectionEnd);
        // PopupMenu returns only once the menu is closed, so the menu can be owned by this block.
        // The return below skips the common notification, since the chosen command does its own
        // updating.
        const std::unique_ptr<wxMenu> menu = MakeContextMenu(event.m_position);
        // Over the page, which takes the menu's commands.
        m_page.PopupMenu(menu.get());
        return;
    }
    default:
        return;
    }
    // Reached only after a left press or release.
    if (focus)
        focus->NotifyFocusChanged();
    else
        m_page.RefreshView();
}

// Builds one of three menus: for a click in the selection, on bare ground, or on a region. The
// selection is tested first, so it hides the region beneath it.
std::unique_ptr<wxMenu> CImportGraphPanel::MakeContextMenu(int position)
{
    auto menu = std::make_unique<wxMenu>();
    // Kept for Zoom In, which runs later from the menu command.
    m_rightClickPosition = position;
    const auto zoomItems = [&menu](bool isZoomIn)
    {
        if (isZoomIn)
            menu->Append(MenuZoomIn, "Zoom In");
        menu->Append(MenuZoomOut, "Zoom Out");
        menu->Append(MenuZoomOutFull, "Zoom Out Full");
    };
    // The strict comparison keeps a plain click, whose start equals its end, from counting as a
    // selection. With 300 to 800 selected, a right click at 500 gets this menu.
    if (m_selectionStart < m_selectionEnd && m_selectionStart <= position && position <= m_selectionEnd)
    {
        menu->Append(MenuAssign, "Assign Sample");
        menu->AppendSeparator();
        menu->Append(MenuZoomSelection, "Zoom Selection");
        zoomItems(false);
        return menu;
    }
    // The stroke under the pointer is remembered for the enable, deassign and zoom commands, which
    // receive nothing but a menu ID.
    m_contextStroke = m_graph ? static_cast<int>(m_graph->FindRegionAt(position)) : -1;
    if (m_contextStroke == -1)
    {
        zoomItems(true);
        return menu;
    }
    CFocus* focus = CFocus::Get();
    // Without a focus no stroke counts as enabled, and the menu offers Enable.
    if (focus && focus->IsStrokeEnabled(m_contextStroke))
        menu->Append(MenuDisable, "Disable Sample");
    else
        menu->Append(MenuEnable, "Enable Sample");
    menu->AppendSeparator();
    menu->Append(MenuDeassign, "Deassign Sample");
    menu->Append(MenuSplit, "Split Sample At Cursor");
    const CCommonStroke* focused = focus ? focus->GetStroke() : nullptr;
    // Splitting works at the cursor, not at the right click. It is offered only while the cursor
    // is in view and stands on the focused stroke's region.
    menu->Enable(MenuSplit, m_graph && m_graph->IsCursorInView() && focused &&
                                m_graph->FindRegionAt(m_selectionStart) == focused->GetGlobalID());
    menu->AppendSeparator();
    menu->Append(MenuZoomSample, "Zoom Sample");
    zoomItems(true);
    return menu;
}

void CImportGraphPanel::OnMenu(wxCommandEvent& event)
{
    RunMenuCommand(event.GetId());
}

void CImportGraphPanel::RunMenuCommand(int id)
{
    CManualAssignBox& manual = m_page.GetManualBox();
    switch (id)
    {
    case MenuAssign:
        manual.AssignSelection();
        break;
    case MenuDeassign:
        manual.DeassignStroke(m_contextStroke);
        break;
    case MenuDisable:
    case MenuEnable:
        // Both IDs share this call; the ID itself gives the new state.
        manual.SetStrokeEnabled(m_contextStroke, id == MenuEnable);
        break;
    case MenuSplit:
        SplitAtCursor();
        break;
    case MenuPlay:
        // The selection is emptied and the views are told before the click is queued. The variant
        // without loop leaves the selection alone.
        m_selectionStart = m_selectionEnd = 0;
        if (CFocus* focus = CFocus::Get())
            focus->NotifyFocusChanged();
        PostParentClick("ID_BUTTON_PLAY_AUDIO");
        break;
    case MenuPlayNoLoop:
        PostParentClick("ID_BUTTON_PLAY_AUDIO_NO_LOOP");
        break;
    case MenuZoomOut:
    case MenuZoomOutFull:
    case MenuZoomSelection:
    case MenuZoomIn:
    case MenuZoomSample:
        Zoom(id);
        break;
    default:
        break;
    }
}

void CImportGraphPanel::Zoom(int id)
{
    const CStrokeProxy* proxy = m_page.GetFileProxy();
    if (!m_graph || !proxy)
        return;
    const int length = proxy->GetLength();
    switch (id)
    {
    case MenuZoomOutFull:
        m_graph->ShowRange(0, length);
        break;
    case MenuZoomOut:
        m_graph->ZoomOut(3);
        break;
    case MenuZoomIn:
        // Zooms in on the place of the right click, not on the cursor.
        m_graph->ZoomIn(3, m_rightClickPosition);
        break;
    case MenuZoomSample:
        m_graph->ShowRegion(m_contextStroke);
        break;
    case MenuZoomSelection:
    {
        // The selection may reach past the file: with a length of 1000, 900 to 1200 shows 900 to
        // 1000. One that lies wholly beyond shrinks to nothing, and the view stays as it is.
        const int start = std::clamp(m_selectionStart, 0, length);
        const int end = std::clamp(m_selectionEnd, 0, length);
        if (end <= start)
            return;
        m_graph->ShowRange(start, end);
        break;
    }
    default:
        return;
    }
    m_page.RefreshView();
}

void CImportGraphPanel::PostParentClick(const char* buttonName)
{
    // The main view, which holds the play buttons.
    wxWindow* parent = m_page.GetParent();
    if (!parent)
        return;
    // wxQueueEvent takes ownership of the event, so it must be on the heap and must not be deleted
    // here. The parent handles it later from the event loop, after this menu command has returned.
    auto* click = new wxCommandEvent(wxEVT_BUTTON, XRCID(buttonName));
    wxQueueEvent(parent, click);
}

// ---- Splitting ----

void CImportGraphPanel::SplitAtCursor()
{
    CProjectDoc* doc = CProjectDoc::Get();
    CFocus* focus = CFocus::Get();
    if (!doc || !focus)
        return;
    const int cursor = m_selectionStart;
    const int id = FindRegionAt(cursor);
    if (id == -1)
    {
        m_page.SetLabel("Split at cursor failed: No sample selected.");
        return;
    }
    int zoneID = -1;
    int layer = -1;
    doc->LocateStroke(id, zoneID, layer);
    if (focus->GetZoneID() == -1 || zoneID != focus->GetZoneID())
    {
        m_page.SetLabel("Split at cursor failed: Zone focus mismatch.");
        return;
    }
    CCommonStroke* stroke = doc->FindStroke(id);
    if (!stroke || stroke->GetLayer() != layer)
    {
        m_page.SetLabel("Split at cursor failed: Cannot find the focused sample.");
        return;
    }
    // At least one position must remain on each side of the cursor: a stroke from 100 to 200 can
    // be split from 101 to 199.
    if (!(stroke->m_begin <= cursor - 1 && stroke->m_end >= cursor + 1))
    {
        m_page.SetLabel("Split at cursor failed: Cursor is not inside the selected sample.");
        return;
    }
    CAudioFile* file = doc->FindAudioFile(m_page.GetAudioFileID());
    if (!file)
    {
        m_page.SetLabel("Split at cursor failed: Unable to get focused file.");
        return;
    }
    // A tenth of a second on each side of the cursor, so that the two parts overlap. At 44100 Hz
    // this is 4410: a cursor at 50000 ends the first part at 54409 and begins the second at 45590.
    const double overlap = 0.1 * file->GetSampleRate();
    // Must be read before SetEnd shortens the stroke, because the second part runs to the old end.
    const double oldEnd = std::trunc(stroke->m_end);
    const double newBegin = std::min(std::trunc(cursor - overlap), oldEnd);
    stroke->SetEnd(std::max(std::trunc(cursor - 1 + overlap), 0.0));
    const int key = FocusedZoneKey();
    if (key != -1 && doc->FindZone(key))
    {
        // The upward transpose from key + 1 comes before ManualAssign, which puts the second part
        // on that key: with key 36 focused, it goes to 37. The structure is updated and announced
        // in between, so the assignment works on the moved zones.
        CTranspose transpose(*doc, CTranspose::Up, key + 1);
        doc->UpdateStructure();
        focus->NotifyStructureChanged();
    }
    m_page.GetManualBox().ManualAssign(static_cast<int>(newBegin), static_cast<int>(oldEnd), key + 1);
    m_page.SetLabel("Split at cursor completed.");
}
