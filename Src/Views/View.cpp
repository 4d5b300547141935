/*
 * Runs the main view: it owns the keyboard and the top-panel state, holds one slot per page and
 * spreads focus and project changes over the pages. Most page objects are built when GetPageObject
 * is first asked for them, and AdoptPage then gives them what the setters handed to the earlier
 * ones. Page() never builds, so the loops over pages pass by those that do not exist yet. A tab
 * change goes through OnPageChanged, which builds the page, places it and triggers a
 * synchronisation. Synchronize first updates the key marks, play cursor and playback, then calls
 * the pages in a fixed order.
 */
#include "Views/View.h"

#include "Model/AppConstants.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Protocol/MIDIX/MIDIXEvent.h"
#include "Views/AppServices.h"
#include "Views/AudioDialog.h"
#include "Views/GlobalProgress.h"
#include "Views/ManagerEncodeLink.h"
#include "Views/Map/MapZoneEvent.h"
#include "Views/StrokePlayer.h"
#include "Views/TopPanelState.h"
#include "Views/Widgets/Keyboard.h"

#include <wx/link.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(CView, CPnlCustomBase);
// Sent by the manager page when the selection in its first partition control changes.
wxDEFINE_EVENT(wxEVT_PARTITION_CONTROL_CHANGED, wxCommandEvent);
// Page classes are named only by text (the layouts and the table of pages below); this keeps them in
// the program.
wxFORCE_LINK_MODULE(ImportView)
wxFORCE_LINK_MODULE(EncodeView)
wxFORCE_LINK_MODULE(MapView)
wxFORCE_LINK_MODULE(SampLibStyleTab)
wxFORCE_LINK_MODULE(SynthTab)
wxFORCE_LINK_MODULE(PnlKeyboard)
wxFORCE_LINK_MODULE(TopPanel)
wxFORCE_LINK_MODULE(SpinArrows)
wxFORCE_LINK_MODULE(SpinCtrl)
wxFORCE_LINK_MODULE(SpinCtrldB)
wxFORCE_LINK_MODULE(SpinCtrlNote)
wxFORCE_LINK_MODULE(WaveViewLoop)
wxFORCE_LINK_MODULE(WaveViewStart)
wxFORCE_LINK_MODULE(WaveViewStroke)

// clang-format off
wxBEGIN_EVENT_TABLE(CView, CPnlCustomBase)
    EVT_NOTEBOOK_PAGE_CHANGED(XRCID("ID_NOTEBOOK"), CView::OnPageChanged)
    EVT_MENU_RANGE(CView::MenuStrokeDisable, CView::MenuKeyDeassign, CView::OnMenuCommand)
    EVT_COMMAND(wxID_ANY, wxEVT_AUDIO_LEVEL, CView::OnLevel)
    EVT_TIMER(wxID_ANY, CView::OnCursorTimer)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
struct SPageNames
{
    const char* panel;     // the notebook page in the view's layout
    const char* object;    // the page's own panel, by its layout name
    const char* className; // its class, built when the layout does not hold it
};

// In the order of CView::EPage.
const SPageNames PageNames[CView::PageObjectCount] = {
    {"ID_TAB_PANEL_IMPORT", "ID_PANEL_IMPORTVIEW", "CImportView"},
    {"ID_PANEL_LOOP", "ID_PANEL_WAVEVIEW_LOOP", "CWaveViewLoop"},
    {"ID_PANEL_START", "ID_PANEL_WAVEVIEW_START", "CWaveViewStart"},
    {"ID_PANEL_START_SKIP_ATTACK", "ID_PANEL_WAVEVIEW_START_SKIP_ATTACK", "CWaveViewStartSkipAttack"},
    {"ID_PANEL_MAP", "ID_PANEL_MAPVIEW", "CMapView"},
    {"ID_PANEL_SAMPLIB_STYLE", "ID_SAMPLIB_STYLE_VIEW", "CSampLibStyleTab"},
    {"ID_PANEL_NEW_FT", "ID_PNL_SYNTH", "CSynthTab"},
    {"ID_PANEL_STROKE", "ID_PANEL_WAVEVIEW_STROKE", "CWaveViewStroke"},
    {"ID_PANEL_ENCODE", "ID_PANEL_ENCODE_VIEW", "CEncodeView"},
};

// The pages that report through the progress panel.
bool TakesProgress(int page)
{
    return page != CView::PageStyle && page != CView::PageManager;
}

// A page's own panel, made as the layout handler of CPnlCustomBase makes one: its class from the
// class registry (a plain CPnlCustomBase when the class is not in the program), built with the
// layout name's id so that it is found as the layout would have made it.
wxWindow* BuildPageObject(wxWindow* parent, const SPageNames& names)
{
    const wxWindowID id = wxXmlResource::GetXRCID(names.object);
    // Null for a class that is not registered. The cast then fails too, as it does for an object
    // of another type, which is deleted before the plain panel takes its place.
    wxObject* made = wxCreateDynamicObject(names.className);
    auto* panel = dynamic_cast<CPnlCustomBase*>(made);
    if (!panel)
    {
        delete made;
        panel = new CPnlCustomBase;
    }
    if (!panel->Create(parent, id, wxDefaultPosition, wxDefaultSize, 0))
        wxLogDebug("%s: the page did not build its controls", names.className);
    // Create can return without having made a window, as when a layout is missing. The qualified
    // call makes a bare wxPanel without running the page's own Create again, so the caller has a
    // real window to put in a sizer.
    if (!panel->GetHandle())
        panel->wxPanel::Create(parent, id);
    panel->SetId(id);
    return panel;
}

// Pages of other products that this program builds but does not show.
const char* const HiddenPageTitles[] = {"Sample", "MovarEncode", "Encode", "Lumeo Style", "Vokra Brisca"};

// The order in which the pages build their top panels on the shared state.
const int RegistrationOrder[] = {CView::PageImport, CView::PageStroke, CView::PageStart, CView::PageAltStart,
                                 CView::PageLoop,   CView::PageMap,    CView::PageStyle};

// The order in which the pages hear a synchronisation.
const int SynchronizationOrder[] = {CView::PageStart,  CView::PageAltStart, CView::PageStroke, CView::PageLoop,
                                    CView::PageImport, CView::PageMap,      CView::PageStyle};

} // namespace

CView::~CView()
{
    // The timer stops first so that no tick arrives while the members go away. Playback is stopped
    // while the player still exists, and the player is deleted before the proxy, which it reads
    // from but does not own.
    m_cursorTimer.Stop();
    GetAppServices().SetAudioLevel(m_outputLevel);
    Stop();
    delete m_audioDialog;
    m_audioDialog = nullptr;
    m_player.reset();
    m_playProxy.reset();
    m_waveProxy.reset();
    m_keyboard.reset();
    m_topPanelState.reset();
}

bool CView::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    m_waveProxy.reset();
    m_playProxy.reset();
    m_player.reset();
    m_streamRef = nullptr;
    m_cursor.SetGraph(nullptr);
    m_audioDialog = nullptr;
    m_menuStroke = -1;
    m_menuKey = -1;
    // Has to come before the rest: it creates the keyboard and the top-panel state that the
    // following lines use without creating them.
    CreateControls(parent);
    Bind(wxEVT_PNL_KEYBOARD, &CView::OnKeyboardEvent, this);
    Bind(wxEVT_PNL_MAPZONE,
         [this](CPnlMapZoneEvent& event) { OnMapZone(event.GetZoneID(), event.GetLayer(), event.IsRightButton()); });
    Centre();
    m_currentPage = 0;
    // Makes the timer's ticks arrive at OnCursorTimer through the event table.
    m_cursorTimer.SetOwner(this);
    Bind(wxEVT_MIDIX_NOTE, &CView::OnInstrumentNote, this);
    if (m_keyboard && CAppConstants::Get())
        m_keyboard->SetRange(CAppConstants::Get()->GetInstrumentLowestKey(),
                             CAppConstants::Get()->GetInstrumentHighestKey());
    // Reaches only the pages that exist by now; those built later receive the shared state from
    // AdoptPage.
    RegisterSharedState();
    m_outputLevel = DefaultOutputLevel;
    GetAppServices().GetAudioLevel(m_outputLevel);
    m_topPanelState->download = true;
    m_topPanelState->RefreshPanels();
    // Written directly instead of through SetLevel, so the start value does not come back to this
    // view as a level event.
    m_topPanelState->level = m_outputLevel;
    m_topPanelState->RefreshPanels();
    return true;
}

void CView::CreateControls(wxWindow* parent)
{
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_VIEW"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    m_keyboard = std::make_unique<CKeyboard>(this, *wxWHITE);
    m_topPanelState = std::make_unique<STopPanelState>();
    // Volume changes made on a top panel arrive at this view's OnLevel.
    m_topPanelState->eventTarget = this;
    m_notebook = FindLayoutControl<wxNotebook>(this, "ID_NOTEBOOK", "wxNotebook");
    m_focusPanel = FindLayoutControl<wxWindow>(this, "ID_DUMMY_FOCUS_PANEL", "wxPanel");
    // The layout holds the pages' own panels that the view needs at once (the import page, shown
    // first); the others are built when first needed, which keeps them out of the start-up.
    for (int i = 0; i < PageObjectCount; ++i)
    {
        // The tab's panel is obtained for each page, but the page's own object is only searched
        // for; null there marks a page still to be built.
        m_pages[i].panel = FindLayoutControl<wxWindow>(this, PageNames[i].panel, "wxPanel");
        m_pages[i].object = wxWindow::FindWindowById(wxXmlResource::GetXRCID(PageNames[i].object), this);
    }
    if (!m_pages[PageImport].object)
        m_pages[PageImport].object = FindLayoutControl<wxWindow>(this, PageNames[PageImport].object, "CPnlCustomBase");
    // Comes after the slots are filled, so the lookups above run while the notebook still holds
    // its full set of pages.
    RemoveHiddenPages();
}

// Returns the page's object, building it on the first request. The result is null for an index out
// of range or a page without a panel in the layout. Unlike Page(), this can create windows, so it
// is meant for places that really need the page.
wxWindow* CView::GetPageObject(int page)
{
    if (page < 0 || page >= PageObjectCount)
        return nullptr;
    SPage& slot = m_pages[page];
    // The flag covers requests that come in while a page is being built: they get the slot as it
    // stands, null for the page under construction, instead of starting a second build.
    if (slot.object || !slot.panel || m_isBuildingPage)
        return slot.object;
    m_isBuildingPage = true;
    slot.object = BuildPageObject(slot.panel, PageNames[page]);
    m_isBuildingPage = false;
    // Where the layout puts a page's own panel: in its page's sizer, at the page's size.
    if (wxSizer* sizer = slot.panel->GetSizer())
    {
        sizer->Add(slot.object, 1, wxGROW | wxALL, 0);
        sizer->Layout();
    }
    AdoptPage(page);
    return slot.object;
}

// Brings a late page to the point the others reached through the setters. What applies is decided
// by the interfaces the object implements; a plain fallback panel is no IViewPage and gets
// nothing.
void CView::AdoptPage(int page)
{
    IViewPage* view = Page(page);
    if (!view)
        return;
    // Comes first so that the page already has the keyboard and state when the closing
    // synchronisation reaches it.
    view->SetSharedState(m_keyboard.get(), m_topPanelState.get());
    if (TakesProgress(page))
        view->SetProgress(m_progress);
    if (auto* encode = dynamic_cast<IEncodePage*>(view))
    {
        encode->SetProjectCommands(m_projectCommands);
        if (m_encodeLink)
            encode->SetManager(m_encodeLink.get());
    }
    // With no manager connected the page is left as created; there are no partitions to build
    // controls for.
    if (auto* manager = dynamic_cast<IManagerPage*>(view); manager && m_manager)
        manager->SetManager(m_manager, m_managerProgress);
    if (auto* wave = dynamic_cast<IWavePage*>(view))
        wave->SetStrokeProxy(m_waveProxy.get());
    // What the page missed of the project while it was not built.
    view->Synchronize(StructureChanged);
}

void CView::RemoveHiddenPages()
{
    if (!m_notebook)
        return;
    size_t i = 0;
    // Removing a page moves the following ones down, so the index advances only when a page is
    // kept and the count is read anew each round. With hidden pages at 2 and 3, removing 2 puts
    // the other at 2, where the next round finds it.
    while (i < m_notebook->GetPageCount())
    {
        const wxString title = m_notebook->GetPageText(i);
        const bool isHidden = std::any_of(std::begin(HiddenPageTitles), std::end(HiddenPageTitles),
                                          [&](const char* hidden) { return title == hidden; });
        if (isHidden)
        {
            // The page window stays alive (hidden) and keeps receiving the view's calls.
            m_notebook->GetPage(i)->Hide();
            m_notebook->RemovePage(i);
        }
        else
            ++i;
    }
}

void CView::RegisterSharedState()
{
    for (int page : RegistrationOrder)
        if (IViewPage* object = Page(page))
            object->SetSharedState(m_keyboard.get(), m_topPanelState.get());
}

void CView::SetKeyboard(std::unique_ptr<IKeyboardModel> keyboard)
{
    // The old keyboard lives until the pages' top panels have moved to the new one.
    const std::unique_ptr<IKeyboardModel> old = std::move(m_keyboard);
    m_keyboard = std::move(keyboard);
    // The range belongs to the keyboard object, so a replacement needs it set again. A null
    // keyboard is accepted and passed on to the pages.
    if (m_keyboard && CAppConstants::Get())
        m_keyboard->SetRange(CAppConstants::Get()->GetInstrumentLowestKey(),
                             CAppConstants::Get()->GetInstrumentHighestKey());
    RegisterSharedState();
}

// Puts a given object in a page's slot. The former object is taken out of the sizer and hidden but
// not deleted, and the new one is moved under the page's panel if it has another parent. Null
// empties the slot, after which GetPageObject would build the page afresh.
void CView::SetPageObject(int page, wxWindow* object)
{
    if (page < 0 || page >= PageObjectCount)
        return;
    SPage& slot = m_pages[page];
    wxSizer* sizer = slot.panel ? slot.panel->GetSizer() : nullptr;
    if (sizer && slot.object && sizer->GetItem(slot.object))
    {
        sizer->Detach(slot.object);
        slot.object->Hide();
    }
    slot.object = object;
    if (!object)
        return;
    if (slot.panel && object->GetParent() != slot.panel)
        object->Reparent(slot.panel);
    // Only the page on display is placed at once; the others enter their sizer when OnPageChanged
    // shows them.
    if (sizer && page == m_currentPage && page < KeptPageCount)
    {
        sizer->Add(object, 1, wxGROW | wxALL, 0);
        object->Show();
        sizer->Layout();
    }
    if (IViewPage* view = Page(page))
    {
        view->SetSharedState(m_keyboard.get(), m_topPanelState.get());
        view->SetProgress(m_progress);
    }
}

void CView::SetProgress(CGlobalProgress* progress)
{
    // Remembered as well as passed on, because AdoptPage gives it to pages built later.
    m_progress = progress;
    for (int page = 0; page < PageObjectCount; ++page)
        if (IViewPage* object = Page(page); object && TakesProgress(page))
            object->SetProgress(progress);
}

void CView::SetProjectCommands(CProjectCommands* commands)
{
    // The encode page may not be built yet; AdoptPage then hands it the stored pointer.
    m_projectCommands = commands;
    if (auto* encode = dynamic_cast<IEncodePage*>(m_pages[PageEncode].object))
        encode->SetProjectCommands(commands);
}

// Null for an index out of range, for a page not built yet and for an object that is no IViewPage,
// so one test by the caller covers all three.
IViewPage* CView::Page(int page) const
{
    return page >= 0 && page < PageObjectCount ? dynamic_cast<IViewPage*>(m_pages[page].object) : nullptr;
}

IImportPage* CView::ImportPage() const
{
    return dynamic_cast<IImportPage*>(m_pages[PageImport].object);
}

IWavePage* CView::WavePage(int page) const
{
    // There is no range check here: the caller must pass a valid page index.
    return dynamic_cast<IWavePage*>(m_pages[page].object);
}

bool CView::IsImportActive() const
{
    return m_currentPage == PageImport;
}

void CView::OnPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    // An old selection of -1 means that no page was selected before, as when the notebook takes
    // its first page; that is not a change made by the user.
    if (event.GetOldSelection() == -1)
        return;
    // The tab index serves directly as page number, so the visible tabs have to stand in the order
    // of EPage.
    m_currentPage = event.GetSelection();
    // Worked out before the flag is set; it decides whether the page hears the focus a second time
    // below.
    const bool isFirstShow = m_currentPage >= 0 && m_currentPage < KeptPageCount && !m_isShownBefore[m_currentPage];
    if (isFirstShow)
        m_isShownBefore[m_currentPage] = true;
    // Has to precede the loop, which reads the slots directly and would otherwise find the new
    // page's object missing.
    GetPageObject(m_currentPage);
    for (int i = 0; i < KeptPageCount; ++i)
    {
        // Only the current page's object stays in its sizer, so that the pages out of view take no
        // part in layout. Detaching an object that the sizer does not hold has no effect.
        SPage& page = m_pages[i];
        wxSizer* sizer = page.panel ? page.panel->GetSizer() : nullptr;
        if (sizer && page.object)
        {
            if (i == m_currentPage)
            {
                // GetPageObject may have placed the object a moment ago, and it must not be added
                // twice.
                if (!sizer->GetItem(page.object))
                    sizer->Add(page.object, 1, wxGROW | wxALL, 0);
                sizer->Layout();
            }
            else
                sizer->Detach(page.object);
        }
        if (IViewPage* object = Page(i))
            object->SetActive(i == m_currentPage);
    }
    // With a focus object the change is announced through it; without one the view synchronises
    // the pages itself.
    if (CFocus* focus = CFocus::Get())
        focus->NotifyFocusChanged();
    else
        Synchronize(FocusChanged);
    // A page built after the window was shown is placed by the toolkit only once it is first shown,
    // after this event: it hears the focus once more then, so that what it places by screen positions
    // (the map page's strips under the keys) stands where the toolkit put it.
    if (isFirstShow)
        CallAfter(
            [this, shown = m_currentPage]
            {
                // This runs later, from the event queue. If the user has changed to another tab by
                // then, the captured number differs from m_currentPage and nothing happens.
                if (IViewPage* object = Page(shown); object && shown == m_currentPage)
                    object->Synchronize(FocusChanged);
            });
}

void CView::Synchronize(int reason)
{
    UpdateKeyMarks();
    UpdateCursorGraph();
    UpdatePlayback(reason);
    // "Select All" has a meaning only on the import and manager pages.
    GetAppServices().EnableMenuItem("Edit", "Select All", m_currentPage == PageImport || m_currentPage == PageManager);
    for (int page : SynchronizationOrder)
        if (IViewPage* object = Page(page))
            object->Synchronize(reason);
}

void CView::UpdateKeyMarks()
{
    if (!m_keyboard)
        return;
    // The marks are rebuilt from nothing, so that keys whose zones have gone lose theirs. Without
    // a map the keyboard stays unmarked, but the range, styles and repaint are still brought up to
    // date.
    m_keyboard->ClearKeyMarks();
    if (CAppConstants* constants = CAppConstants::Get())
        m_keyboard->SetRange(constants->GetInstrumentLowestKey(), constants->GetInstrumentHighestKey());
    CFocus* focus = CFocus::Get();
    CMapInfo* map = focus ? focus->GetMap() : nullptr;
    if (map)
    {
        const CMapZone* focused = focus->GetMapZone();
        for (int i = 0; i < map->GetZoneCount(); ++i)
        {
            const CMapZone* zone = map->GetZone(i);
            m_keyboard->SetKeyMark(zone->m_no, zone->m_zoneID, zone->m_isEnabled);
            // The focused zone is matched by its m_no, the same number the key mark is set with,
            // and not by address.
            if (focused && focused->m_no == zone->m_no)
                m_keyboard->SetFocusKey(zone->m_no);
        }
    }
    // Follows the loop so that the styles are computed and the panels repainted once for the whole
    // map, not for each zone.
    m_keyboard->RebuildKeyStyles();
    m_keyboard->RefreshPanels();
}

void CView::UpdateCursorGraph()
{
    // Read before the cursor is hidden, since it decides whether the cursor appears again on the
    // new graph.
    const bool wasShown = m_cursor.GetGraph() && m_cursor.IsShown();
    // The cursor is hidden while the old graph is still attached; after the switch nothing would
    // remove it there.
    if (m_cursor.GetGraph())
        m_cursor.ShowPlayCursor(false);
    m_cursor.SetGraph(nullptr);
    // Stays null when the current page is neither the import page nor a wave page, such as the
    // map, and the cursor then has nothing to draw on.
    IPlayCursor* graph = nullptr;
    if (IsImportActive())
    {
        if (IViewPage* page = Page(PageImport))
            graph = page->GetPlayCursorGraph();
    }
    else
    {
        for (int page : {PageStroke, PageLoop, PageStart, PageAltStart})
            if (m_currentPage == page)
                if (IViewPage* object = Page(page))
                {
                    graph = object->GetPlayCursorGraph();
                    break;
                }
    }
    m_cursor.SetGraph(graph);
    if (graph && wasShown)
        m_cursor.ShowPlayCursor(true);
}

void CView::UpdateTopPanels()
{
    // An existing stream is what enables the play and stop buttons. The fields are set together
    // and shown by one refresh, and no level event is sent.
    m_topPanelState->audioReady = Stream() != nullptr;
    m_topPanelState->level = m_outputLevel;
    m_topPanelState->RefreshPanels();
}

void CView::SetInstrumentSize(const wxString& text)
{
    m_topPanelState->sizeText = text;
    m_topPanelState->RefreshPanels();
}

void CView::TakeFocus()
{
    if (m_focusPanel)
        m_focusPanel->SetFocus();
}

void CView::SetStatus(const wxString& text)
{
    if (m_progress)
        m_progress->SetLabel(text);
}

wxString CView::GetMediaFolder() const
{
    if (IImportPage* import = ImportPage())
        return import->GetMediaFolder();
    // Without the import page the stored setting stands in.
    wxString folder;
    GetAppServices().GetMediaFilesDir(folder);
    return folder;
}

wxString CView::GetWorkingFolder() const
{
    wxString folder;
    GetAppServices().GetWorkingDir(folder);
    // The replacement is used for this call only and is not written back to the settings.
    if (folder.empty())
        folder = CAppConstants::GetDocumentsDir();
    // Asking for the folder can therefore create it on disk, with its missing parents.
    if (!GetAppServices().DirExists(folder))
        GetAppServices().MakeDirTree(folder);
    return folder;
}

void CView::ReloadPages()
{
    // The style, manager and encode pages are left out; ResetPages below also includes the encode
    // page.
    for (int page : {PageStart, PageAltStart, PageStroke, PageLoop, PageImport, PageMap})
        if (IViewPage* object = Page(page))
            object->ReloadPage();
}

void CView::ResetPages()
{
    for (int page : {PageStart, PageAltStart, PageStroke, PageLoop, PageImport, PageMap, PageEncode})
        if (IViewPage* object = Page(page))
            object->ResetPage();
    // Only the last tab is left for the first one: with four tabs, index 3 goes to 0 while 0 to 2
    // stay. SetSelection raises the page-changed event, so OnPageChanged does the rest of the
    // switch.
    if (m_notebook && m_notebook->GetPageCount() > 0 &&
        m_notebook->GetSelection() == static_cast<int>(m_notebook->GetPageCount()) - 1)
        m_notebook->SetSelection(0);
}

void CView::ShowFirstPage()
{
    if (m_notebook && m_notebook->GetPageCount() > 0)
        m_notebook->SetSelection(0);
}
