/*
 * Fills the map page's controls from the model and writes the user's changes back. Update is the
 * way from model to controls: it takes one SMapPageState, sets the fields from it, and recomputes
 * the output levels before the grid is updated. The event handlers go the other way and fetch
 * project and focus anew for each event, as either can be null. Create has to run first, since it
 * finds the controls and binds the handlers; SetSharedState then hands the keyboard to grid and
 * graph. While the page is inactive, Update does no more than note that the grid needs a rebuild.
 */
#include "Views/MapView.h"

#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/Instrument.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/ZoneOperations.h"
#include "Views/GlobalProgress.h"
#include "Views/Map/MapLevels.h"
#include "Views/Map/MapPageState.h"
#include "Views/Map/PnlMapView.h"
#include "Views/Map/PnlNoteAttrGraph.h"
#include "Views/TopPanel.h"
#include "Views/Widgets/Keyboard.h"
#include "Views/Widgets/PnlKeyboard.h"
#include "Views/Widgets/SpinCtrl.h"
#include "Views/Widgets/SpinCtrlNote.h"
#include "Views/Widgets/SpinCtrldB.h"
#include "Views/Widgets/SpinField.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/link.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(CMapView, CPnlCustomBase);
// Pairs with wxFORCE_LINK_MODULE(MapView). A class created by its name may have no other
// reference, and a linker drops unreferenced object files of a static library.
wxFORCE_LINK_THIS_MODULE(MapView);

namespace
{
// The position in this table is the index given to SetMacroGain and into m_octaveGains, so the
// order matters.
const char* const OctaveGainNames[CMapInfo::MacroCount] = {"ID_CSPINCTRLDB1", "ID_CSPINCTRLDB2", "ID_CSPINCTRLDB3",
                                                           "ID_CSPINCTRLDB4", "ID_CSPINCTRLDB5", "ID_CSPINCTRLDB6",
                                                           "ID_CSPINCTRLDB7", "ID_CSPINCTRLDB8"};

// Looks for a window with the XRC id first. If there is none, or it is not a T,
// AttachUnknownControl gets the name and class instead. The result is null when that yields no T
// either, which is why the controls are tested before use.
template <class T> T* Find(wxWindow* page, const char* name, const char* className)
{
    if (T* control = dynamic_cast<T*>(wxWindow::FindWindowById(wxXmlResource::GetXRCID(name), page)))
        return control;
    return dynamic_cast<T*>(AttachUnknownControl(page, className, name));
}

template <class T> void EnableIf(T* control, bool enable)
{
    if (control)
        control->Enable(enable);
}

CProjectDoc* Doc()
{
    return CProjectDoc::Get();
}

CFocus* Focus()
{
    return CFocus::Get();
}

CMapInfo* FocusedMap()
{
    return Focus() ? Focus()->GetMap() : nullptr;
}
} // namespace

bool CMapView::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    // Has to come first, as the steps below work on the pointers it fills. BindEvents comes after
    // the start values, so an event sent while they are set finds no handler of this page.
    CreateControls(parent);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre();
    for (int i = 0; i < CMapInfo::MacroCount; ++i)
        if (m_octaveGains[i])
            m_octaveGains[i]->SetLabel(wxString::Format("C%d", i + 1));
    if (m_globalGain)
        m_globalGain->SetLabel(wxEmptyString);
    if (m_interval)
    {
        m_interval->SetMax(MaxInterval);
        m_interval->SetMin(0);
        m_interval->SetUnits("semi", true);
        m_interval->SetValue(DefaultInterval);
    }
    // Keys off the instrument are shown as they are, marked.
    if (const CAppConstants* constants = CAppConstants::Get())
        for (CSpinCtrlNote* note : {m_rootKey, m_upperKey})
            if (note)
                note->SetMarkedRange(constants->GetInstrumentLowestKey(), constants->GetInstrumentHighestKey());
    BindEvents();
    // Update leaves the controls alone until SetActive(true).
    m_isActive = false;
    return true;
}

void CMapView::CreateControls(wxWindow* parent)
{
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_BASE_MAP_VIEW"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    auto* pitched = Find<wxRadioButton>(this, "ID_RADIOBUTTON_ALLOCMODE_PITCHED", "wxRadioButton");
    auto* unpitched = Find<wxRadioButton>(this, "ID_RADIOBUTTON_ALLOCMODE_UNPITCHED", "wxRadioButton");
    auto* random = Find<wxRadioButton>(this, "ID_RADIOBUTTON_ALLOCMODE_RANDOM", "wxRadioButton");
    auto* none = Find<wxRadioButton>(this, "ID_RADIOBUTTON_ALLOCMODE_NONE", "wxRadioButton");
    // The position in this list is the play mode: 0 pitched, 1 unpitched, 2 random. Update shows
    // state.playMode by it, and OnPlayMode passes the same number to SetAllocMode.
    m_playMode.Attach({pitched, unpitched, random}, none);
    m_transposeUp = Find<wxButton>(this, "ID_BUTTON_TRANSPOSE_UP", "wxButton");
    m_transposeDown = Find<wxButton>(this, "ID_BUTTON_TRANSPOSE_DOWN", "wxButton");
    m_mapButton = Find<wxButton>(this, "ID_BUTTON_ZONE_MAP", "wxButton");
    m_interval = Find<CSpinCtrl>(this, "ID_SPINCTRL_ZONE_MAPPING_INTERVAL", "CSpinCtrl");
    m_upperKey = Find<CSpinCtrlNote>(this, "ID_CSPINCTRLNOTE_NOTE_EXTEND", "CSpinCtrlNote");
    m_rootKey = Find<CSpinCtrlNote>(this, "ID_CSPINCTRLNOTE_BASE_NOTE", "CSpinCtrlNote");
    m_enabled = Find<wxCheckBox>(this, "ID_CHECKBOX_FOCUSED_SAMPLE_ENABLE", "wxCheckBox");
    m_resetDetune = Find<wxButton>(this, "ID_BUTTON_MAP_RESET_STROKE_DETUNE", "wxButton");
    m_grid = Find<CPnlMapView>(this, "ID_PANEL_MAP_GRID", "CPnlMapView");
    m_gainGraph = Find<CPnlNoteAttrGraph>(this, "ID_PANEL_NOTE_GAIN_ATTR_GRAPH", "CPnlNoteAttrGraph");
    m_globalGain = Find<CSpinCtrldB>(this, "ID_SPINCTRL_GLOBAL_GAIN", "CSpinCtrldB");
    m_globalDetune = Find<CSpinCtrlCent>(this, "ID_SPINCTRLCENT_GLOBAL_DETUNE", "CSpinCtrlCent");
    for (int i = 0; i < CMapInfo::MacroCount; ++i)
        m_octaveGains[i] = Find<CSpinCtrldB>(this, OctaveGainNames[i], "CSpinCtrldB");
    m_strokeGain = Find<CSpinCtrldB>(this, "ID_SPINCTRL_STROKE_GAIN", "CSpinCtrldB");
    m_strokeDetune = Find<CSpinCtrlCent>(this, "ID_SPINCTRLCENT_STROKE_DETUNE", "CSpinCtrlCent");
    m_resetKeyboardGain = Find<wxButton>(this, "ID_BUTTON_RESET_MACRO_NOTE_GAIN", "wxButton");
    m_normalize = Find<wxButton>(this, "ID_BUTTON_MAP_NORMALIZE_STROKE_GAIN", "wxButton");
    m_resetGain = Find<wxButton>(this, "ID_BUTTON_MAP_RESET_STROKE_GAIN", "wxButton");
    m_topPanel = Find<CTopPanel>(this, "ID_MAP_TOPPANEL", "CTopPanel");
    // Hidden but still part of the group, so that mode 2 can be shown: its button takes the mark
    // and the two visible ones are clear.
    if (random)
        random->Hide();
}

void CMapView::BindEvents()
{
    // Command events rise from a control to its parents, so binding on the page by id works
    // without the control's pointer, even where that is null.
    auto onButton = [this](const char* name, auto handler)
    {
        Bind(
            wxEVT_BUTTON, [this, handler](wxCommandEvent& event) { (this->*handler)(event); }, XRCID(name));
    };
    // Bound without an id: this one handler gets the event of every dB field on the page, and
    // OnGainSpin tells them apart by the event's id.
    Bind(wxEVT_SPINCTRLDB_VALUE, &CMapView::OnGainSpin, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnTranspose(CTranspose::Up); }, XRCID("ID_BUTTON_TRANSPOSE_UP"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnTranspose(CTranspose::Down); }, XRCID("ID_BUTTON_TRANSPOSE_DOWN"));
    Bind(wxEVT_SPINCTRL_VALUE, &CMapView::OnGlobalDetune, this, XRCID("ID_SPINCTRLCENT_GLOBAL_DETUNE"));
    Bind(wxEVT_SPINCTRL_VALUE, &CMapView::OnStrokeDetune, this, XRCID("ID_SPINCTRLCENT_STROKE_DETUNE"));
    Bind(wxEVT_SPINCTRLNOTE_VALUE, &CMapView::OnRootKey, this, XRCID("ID_CSPINCTRLNOTE_BASE_NOTE"));
    Bind(wxEVT_SPINCTRLNOTE_VALUE, &CMapView::OnUpperKey, this, XRCID("ID_CSPINCTRLNOTE_NOTE_EXTEND"));
    Bind(wxEVT_CHECKBOX, &CMapView::OnStrokeEnabled, this, XRCID("ID_CHECKBOX_FOCUSED_SAMPLE_ENABLE"));
    onButton("ID_BUTTON_MAP_RESET_STROKE_DETUNE", &CMapView::OnResetDetune);
    onButton("ID_BUTTON_RESET_MACRO_NOTE_GAIN", &CMapView::OnResetKeyboardGain);
    onButton("ID_BUTTON_MAP_NORMALIZE_STROKE_GAIN", &CMapView::OnNormalize);
    onButton("ID_BUTTON_MAP_RESET_STROKE_GAIN", &CMapView::OnResetGain);
    onButton("ID_BUTTON_ZONE_MAP", &CMapView::OnZoneMap);
    const char* const modes[] = {"ID_RADIOBUTTON_ALLOCMODE_PITCHED", "ID_RADIOBUTTON_ALLOCMODE_UNPITCHED",
                                 "ID_RADIOBUTTON_ALLOCMODE_RANDOM"};
    // The lambda captures mode by value, so each button keeps its own number after the loop has
    // moved on.
    for (int mode = 0; mode < 3; ++mode)
        Bind(
            wxEVT_RADIOBUTTON, [this, mode](wxCommandEvent&) { OnPlayMode(mode); }, XRCID(modes[mode]));
}

void CMapView::SetActive(bool active)
{
    // Set before the notification, because an Update that comes from it would return early while
    // the flag is still false. The notification is needed to catch up on what was skipped while
    // the page was inactive.
    m_isActive = active;
    if (active && Focus())
        Focus()->NotifyFocusChanged();
}

void CMapView::SetSharedState(IKeyboardModel* keyboard, STopPanelState* state)
{
    if (m_topPanel)
        m_topPanel->SetSharedState(keyboard, state);
    // A model that is not a CKeyboard gives null here, and grid and graph are then given null as
    // well.
    m_keyboard = dynamic_cast<CKeyboard*>(keyboard);
    if (m_grid)
        m_grid->SetKeyboard(m_keyboard);
    if (m_gainGraph)
        m_gainGraph->SetKeyboard(m_keyboard);
}

void CMapView::ResetPage()
{
    if (m_grid)
        m_grid->Reset();
}

void CMapView::AlignToKeyboard()
{
    wxWindow* keys = m_topPanel ? m_topPanel->GetKeyboardPanel() : nullptr;
    // Without a keyboard on screen there is no position to align to, so the offsets set last stay
    // in force.
    if (!keys || !keys->IsShownOnScreen())
        return;
    // Screen coordinates can be compared between windows with different parents. Grid and graph
    // each get an offset from their own left edge: a keyboard at 300 and a grid at 280 give 20.
    const int keyboardX = keys->GetScreenPosition().x;
    if (m_grid)
        m_grid->SetNoteOffset(keyboardX - m_grid->GetScreenPosition().x);
    if (m_gainGraph)
        m_gainGraph->SetNoteOffset(keyboardX - m_gainGraph->GetScreenPosition().x);
}

void CMapView::Update(int reason)
{
    if (!m_isActive)
    {
        // A structure change must not get lost while the page is hidden. The mark makes the grid
        // build its row anew at the next active update instead of resizing strips that no longer
        // match.
        if (reason == CProjectDoc::CSynchronizationHandler::StructureChanged && m_grid)
            m_grid->SetNeedsRebuild(true);
        return;
    }
    CProjectDoc* document = Doc();
    CFocus* focus = Focus();
    if (!document || !focus)
        return;
    // Comes before the grid's update below, which lays the strips out from the offset set here.
    AlignToKeyboard();
    const SMapPageState state = ReadMapPageState(*document, *focus);
    EnableIf(m_transposeUp, state.hasZones);
    EnableIf(m_transposeDown, state.hasZones);
    EnableIf(m_mapButton, state.hasZones);
    if (m_globalGain)
        m_globalGain->SetGain(state.globalGain);
    if (m_globalDetune)
        m_globalDetune->ShowValue(state.globalDetune);
    EnableIf(m_rootKey, state.areStrokeControlsEnabled);
    EnableIf(m_upperKey, state.areStrokeControlsEnabled);
    EnableIf(m_strokeGain, state.areStrokeControlsEnabled);
    EnableIf(m_strokeDetune, state.areStrokeControlsEnabled);
    if (m_strokeGain)
        m_strokeGain->SetGain(state.strokeGain);
    if (m_strokeDetune)
        m_strokeDetune->ShowValue(state.strokeDetune);
    // Without a map stroke there is nothing to read, so these three controls keep what they showed
    // last.
    if (state.hasMapStroke)
    {
        if (m_upperKey)
            m_upperKey->SetNoteQuiet(state.upperKey);
        if (m_rootKey)
            m_rootKey->SetNoteQuiet(state.rootKey);
        if (m_enabled)
            m_enabled->SetValue(state.isStrokeEnabled);
    }
    m_playMode.Show(state.playMode);
    // The play mode belongs to the instrument and is shown even without a map; everything from
    // here on needs one.
    CMapInfo* map = focus->GetMap();
    if (!map)
        return;
    EnableIf(m_normalize, state.canNormalise);
    EnableIf(m_resetGain, state.canNormalise);
    for (int i = 0; i < CMapInfo::MacroCount; ++i)
        if (m_octaveGains[i])
            m_octaveGains[i]->SetGain(state.octaveGains[i]);
    if (m_gainGraph)
        m_gainGraph->Refresh(false);
    // The strips draw a line at each output level, so the levels have to be fresh before the grid
    // reads them.
    MapLevels::UpdateOutputLevels(*document, *map, focus->GetMapGain());
    if (m_grid)
        m_grid->Update(reason);
}

// Steps from the stored detune, not from a displayed value: a note at -5 stepped by 10 ends at 5.
// Without a focused note nothing happens.
void CMapView::StepNoteDetune(int cents)
{
    CFocus* focus = Focus();
    if (const CNoteInfo* note = focus ? focus->GetNoteInfo() : nullptr)
        focus->SetNoteDetune(note->m_detune + cents);
}

void CMapView::OnGainSpin(wxCommandEvent& event)
{
    CFocus* focus = Focus();
    if (!focus)
        return;
    CMapInfo* map = focus->GetMap();
    const int id = event.GetId();
    // XRCID values are given out at run time, so they cannot be case labels of a switch. An id
    // that is neither the stroke's nor the map's gain is looked up among the octave fields, and
    // one found nowhere sets nothing.
    if (id == XRCID("ID_SPINCTRL_STROKE_GAIN") && m_strokeGain)
        focus->SetStrokeGain(m_strokeGain->GetGain());
    else if (id == XRCID("ID_SPINCTRL_GLOBAL_GAIN") && m_globalGain)
        focus->SetMapGain(m_globalGain->GetGain());
    else
        for (int i = 0; i < CMapInfo::MacroCount; ++i)
            if (id == XRCID(OctaveGainNames[i]) && map && m_octaveGains[i])
                map->SetMacroGain(i, m_octaveGains[i]->GetGain());
    // The key gains are derived from the octave points and have to be recomputed before the
    // notification makes views read them.
    if (map)
        map->UpdateKeyGains();
    focus->NotifyDataChanged();
}

void CMapView::OnTranspose(int direction)
{
    if (!Doc() || !Focus())
        return;
    // The work is done by constructing the object, which is not used afterwards. The structure is
    // then updated before the notification, so that listeners read the new state.
    CTranspose transpose(*Doc(), direction, -1);
    Doc()->UpdateStructure();
    Focus()->NotifyStructureChanged();
}

void CMapView::OnGlobalDetune(wxCommandEvent&)
{
    if (Focus() && m_globalDetune)
        Focus()->SetMapDetune(m_globalDetune->GetValue());
}

void CMapView::OnStrokeDetune(wxCommandEvent&)
{
    if (Focus() && m_strokeDetune)
        Focus()->SetStrokeDetune(m_strokeDetune->GetValue());
}

// Moves the focused sample to another key. With the sample on 60, the field set to 62 and 64
// returned by the search, the stroke goes from 60 to 64 and the user is told, since 62 was not
// where it ended up.
void CMapView::OnRootKey(wxCommandEvent& event)
{
    CFocus* focus = Focus();
    CProjectDoc* document = Doc();
    const CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr;
    const CCommonZone* zone = focus ? focus->GetCommonZone() : nullptr;
    if (!stroke || !zone || !m_rootKey)
        return;
    const int from = zone->m_no;
    // Copied out now, because the ID is needed after the move and nothing should depend on the
    // stroke pointer by then.
    const int globalID = stroke->m_globalID;
    const int wanted = m_rootKey->GetNote();
    // -1 stands for "nothing to move": either the wanted key is the present one or the search
    // returned no key.
    const int target = wanted == from ? -1 : document->FindFreeZoneNo(wanted, event.GetInt() == 1 ? 1 : 0);
    // A key that holds a sample sends it on to the next free key: the user is told where it went.
    if (wanted != from)
        if (const wxString moved = KeyMoveSentence(wanted, target, from, event.GetInt() == 1); !moved.empty())
            SayRefused(m_rootKey, moved);
    if (target == -1 || target == from)
    {
        // Nothing moves; the field shows the zone's key again.
        focus->NotifyFocusChanged();
        return;
    }
    document->MoveStroke(globalID, from, target);
    document->UpdateStructure();
    // The sample sits in another zone now, so the focus finds it again by its ID.
    focus->SelectStroke(globalID);
}

void CMapView::OnUpperKey(wxCommandEvent&)
{
    CFocus* focus = Focus();
    if (focus && focus->GetMapZone() && m_upperKey)
        focus->SetZoneTopNote(m_upperKey->GetNote());
}

void CMapView::OnStrokeEnabled(wxCommandEvent&)
{
    CFocus* focus = Focus();
    const CMapStroke* stroke = focus ? focus->GetMapStroke() : nullptr;
    if (!stroke || !m_enabled)
        return;
    focus->SetStrokeEnabled(stroke->m_globalID, m_enabled->GetValue());
    CMapInfo& map = *focus->GetMap();
    // Both objects do their work on the map while being constructed, so they are needed although
    // nothing uses them later. They run before the notification so that views see the result.
    CZoneRanges ranges(map);
    CZoneColouring colouring(map);
    focus->NotifyFocusChanged();
}

void CMapView::OnResetDetune(wxCommandEvent&)
{
    if (CMapInfo* map = FocusedMap())
    {
        map->SetDetune(0);
        // Ends in Update, which shows the map's detune of 0 together with those of the strokes.
        ResetStrokeDetunes();
    }
}

// A key's gain is the octave gain times the note's own gain, so both have to go back to 1.0 to
// flatten the curve.
void CMapView::OnResetKeyboardGain(wxCommandEvent&)
{
    ResetOctaveGains();
    ResetNoteGains();
}

void CMapView::ResetOctaveGains()
{
    if (CMapInfo* map = FocusedMap())
    {
        // Gains are linear factors, so 1.0 is 0 dB. The key gains are recomputed once, after all
        // points are set.
        for (int i = 0; i < CMapInfo::MacroCount; ++i)
            map->SetMacroGain(i, 1.0);
        map->UpdateKeyGains();
    }
    Update(CProjectDoc::CSynchronizationHandler::DataChanged);
}

void CMapView::ResetNoteGains()
{
    if (CMapInfo* map = FocusedMap())
        for (CNoteInfo* note : map->m_notes)
            note->SetGain(1.0);
    Update(CProjectDoc::CSynchronizationHandler::DataChanged);
}

void CMapView::ResetStrokeDetunes()
{
    if (CMapInfo* map = FocusedMap())
        for (CMapZone* zone : map->m_zones)
            for (CMapStroke* stroke : zone->m_strokes)
                stroke->SetDetune(0);
    Update(CProjectDoc::CSynchronizationHandler::DataChanged);
}

// A negative m_peakLevel means that the peak is not known yet. Map strokes carry only the ID of
// their sample, so the index is built once to look up the common stroke for each. The caller makes
// sure that there is a project.
void CMapView::LoadMissingPeaks(const CMapInfo& map)
{
    const MapLevels::CStrokeIndex strokes(*Doc());
    for (const CMapZone* zone : map.m_zones)
        for (const CMapStroke* stroke : zone->m_strokes)
            if (CCommonStroke* common = strokes.Find(stroke->m_globalID); common && common->m_peakLevel < 0)
                GetAudioAccess().PreloadStroke(*common);
}

void CMapView::OnNormalize(wxCommandEvent&)
{
    CMapInfo* map = FocusedMap();
    if (!map || !Doc())
        return;
    // The order matters: the peaks feed the output levels, and the plan is made from both.
    // Planning earlier would count samples as unknown whose peak can still be read.
    LoadMissingPeaks(*map);
    MapLevels::UpdateOutputLevels(*Doc(), *map, Focus()->GetMapGain());
    const MapLevels::SNormalisePlan plan = MapLevels::PlanNormalise(*Doc(), *map);
    // Leaves before any gain is written, so a map without known levels keeps its gains.
    if (!plan.isPossible)
    {
        SetStatus("Normalize: the level of no sample of this map is known");
        return;
    }
    MapLevels::ApplyGains(plan);
    if (plan.setsMapGain)
        Focus()->SetMapGain(plan.mapGain);
    // With 3 of 40 levels unknown the other samples are still normalised, and the text reads "3 of
    // 40 samples skipped".
    if (plan.skipped > 0)
        SetStatus(wxString::Format("Normalize: %d of %d samples skipped, their level is not known", plan.skipped,
                                   plan.total));
    Focus()->NotifyDataChanged();
}

void CMapView::OnResetGain(wxCommandEvent&)
{
    CMapInfo* map = FocusedMap();
    if (!map)
        return;
    for (CMapZone* zone : map->m_zones)
        for (CMapStroke* stroke : zone->m_strokes)
            stroke->SetGain(1.0);
    // The map's gain is applied on top of the strokes' gains, so it goes back to 1.0 as well.
    Focus()->SetMapGain(1.0);
    Focus()->NotifyDataChanged();
}

void CMapView::OnPlayMode(int mode)
{
    m_playMode.Show(mode);
    if (CInstrument* instrument = Focus() ? Focus()->GetInstrument() : nullptr)
        instrument->SetAllocMode(mode);
}

void CMapView::OnZoneMap(wxCommandEvent&)
{
    CProjectDoc* document = Doc();
    CMapInfo* map = FocusedMap();
    // The test for an empty zone list also protects back() below, which is undefined on an empty
    // vector.
    if (!document || !map || document->m_zones.empty() || !m_interval)
        return;
    // The zone list runs from the highest key down: the last zone is the lowest.
    const int start = document->m_zones.back()->m_no;
    // Select and colouring act on the map by being constructed. The ranges are reset between them,
    // so they follow the new selection and are settled before the colouring runs.
    CZoneIntervalSelect select(*map, start, m_interval->GetValue());
    ResetZoneRanges(*map);
    CZoneColouring colouring(*map);
    Focus()->NotifyStructureChanged();
}

void CMapView::SetStatus(const wxString& text)
{
    // Without a progress object the message is dropped.
    if (m_progress)
        m_progress->SetLabel(text);
}
