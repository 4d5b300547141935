// The main view's commands: keyboard shortcuts, the pages' commands, the instrument side, the
// context menus of the keyboard and the stroke strips, and the instrument's notes.
#include "Views/View.h"

#include "Model/AppConstants.h"
#include "Model/CommonStroke.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ZoneOperations.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Protocol/MIDIX/MIDIXEvent.h"
#include "Views/ManagerEncodeLink.h"
#include "Views/TopPanelState.h"
#include "Views/Widgets/Keyboard.h"

#include <wx/menu.h>

namespace
{
// Both bounds are inclusive. Without the constants every note counts as out of range, so callers
// do nothing.
bool IsInNoteRange(int note)
{
    const CAppConstants* constants = CAppConstants::Get();
    return constants && note >= constants->GetLowestNote() && note <= constants->GetHighestNote();
}
} // namespace

// Works only while the map page is the current one. The page object is read straight from m_pages,
// so a map page that is not built yet stays unbuilt and the key does nothing.
void CView::OnArrowUp(bool, bool)
{
    if (auto* map = dynamic_cast<IMapPage*>(m_pages[PageMap].object); map && m_currentPage == PageMap)
        map->StepNoteDetune(1);
}

void CView::OnArrowDown(bool, bool)
{
    if (auto* map = dynamic_cast<IMapPage*>(m_pages[PageMap].object); map && m_currentPage == PageMap)
        map->StepNoteDetune(-1);
}

namespace
{
// Moves the focus by semitones from the focused note and stops at the ends without wrapping: with
// a highest note of 108, a step of 1 from 108 gives 109, which fails the range test and leaves the
// focus alone.
void StepFocusKey(int step)
{
    CFocus* focus = CFocus::Get();
    const CNoteInfo* note = focus ? focus->GetNoteInfo() : nullptr;
    if (!note)
        return;
    const int key = note->m_no + step;
    if (IsInNoteRange(key))
        focus->SetKey(key, true);
}
} // namespace

// Ctrl moves the document's focus key; without it the keyboard model moves its own selection, and
// shift is handed on to it. Shift has no effect together with Ctrl.
void CView::OnArrowLeft(bool ctrl, bool shift)
{
    if (ctrl)
        StepFocusKey(-1);
    else if (m_keyboard)
        m_keyboard->SelectPreviousKey(shift);
}

void CView::OnArrowRight(bool ctrl, bool shift)
{
    if (ctrl)
        StepFocusKey(1);
    else if (m_keyboard)
        m_keyboard->SelectNextKey(shift);
}

void CView::SelectAll()
{
    if (m_currentPage == PageImport)
    {
        if (IImportPage* import = ImportPage())
            import->SelectAllFiles();
    }
    else if (m_currentPage == PageManager)
    {
        // Without a connected instrument the manager page has no partition control.
        if (IPartitionControl* control = GetPartitionCtrl())
            control->SelectAll(true);
    }
}

// Asking through GetPageObject builds the encode page on first use, so the command works before
// the page was ever shown. Whether a download follows comes from the top panel's switch;
// GenerateOnly passes false in that place.
void CView::GenerateAndDownload(bool force)
{
    if (auto* encode = dynamic_cast<IEncodePage*>(GetPageObject(PageEncode)))
        encode->Generate(GetMediaFolder(), force, force, m_topPanelState->download, force);
}

void CView::GenerateOnly(bool force)
{
    if (auto* encode = dynamic_cast<IEncodePage*>(GetPageObject(PageEncode)))
        encode->Generate(GetMediaFolder(), force, force, false, force);
}

void CView::ImportFiles()
{
    if (IImportPage* import = ImportPage())
        import->AddFiles();
}

void CView::ImportFolder()
{
    if (IImportPage* import = ImportPage())
        import->AddFolder();
}

// Replaces the connection in a fixed order: detach the encode page, destroy the old link, create
// the new one, then inform both pages. A null manager runs the same path but builds no pages.
void CView::SetManager(Ostrel::USBManager::CManager* manager, Ostrel::USBManager::IProgress* progress)
{
    // A page not built yet holds no manager to let go of; it is built to receive one.
    const auto pageObject = [&](int page) { return manager ? GetPageObject(page) : m_pages[page].object; };
    // The pages let go of the old link before it is replaced.
    auto* encode = dynamic_cast<IEncodePage*>(pageObject(PageEncode));
    if (encode)
        encode->SetManager(nullptr);
    // Reset separately, because assigning the new link directly would construct it while the old
    // one still existed.
    m_encodeLink.reset();
    if (manager)
        m_encodeLink = std::make_unique<CManagerEncodeLink>(*manager);
    // Fetched before the members change, so a page built by this call still sees the previous
    // m_manager; the SetManager call below gives it the new one.
    auto* page = dynamic_cast<IManagerPage*>(pageObject(PageManager));
    m_manager = manager;
    m_managerProgress = progress;
    if (page)
        page->SetManager(manager, progress);
    // The page gets a plain pointer while m_encodeLink keeps ownership, which is why it must be
    // detached before each reset. After a null manager this passes null again.
    if (encode)
        encode->SetManager(m_encodeLink.get());
}

void CView::OnInstrumentNote(Ostrel::Protocol::MIDIX::CMIDIXEvent& event)
{
    SInstrumentNote note;
    note.kind = event.GetKind();
    note.note = event.GetValue1();
    OnNoteEvent(note);
}

// The key limits are stored before Synchronize, so that whatever reacts to the change already
// reads the range of the connected instrument.
void CView::OnConnected(int result)
{
    if (CAppConstants* constants = CAppConstants::Get())
    {
        const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
        constants->SetInstrumentLowestKey(product->GetLowestKey());
        constants->SetInstrumentHighestKey(product->GetHighestKey());
    }
    Synchronize(DataChanged);
    if (auto* encode = dynamic_cast<IEncodePage*>(GetPageObject(PageEncode)))
        encode->OnConnected(result);
}

// Tells the pages about the lost connection but leaves m_manager and m_encodeLink untouched;
// dropping those takes a SetManager call with null.
void CView::OnDisconnected()
{
    if (auto* encode = dynamic_cast<IEncodePage*>(GetPageObject(PageEncode)))
        encode->OnDisconnected();
    if (auto* manager = dynamic_cast<IManagerPage*>(GetPageObject(PageManager)))
    {
        manager->EnableTools(false);
        manager->DeleteControls();
    }
}

void CView::OnOperationStarted()
{
    if (auto* encode = dynamic_cast<IEncodePage*>(GetPageObject(PageEncode)))
        encode->OnOperationStarted();
    if (auto* manager = dynamic_cast<IManagerPage*>(GetPageObject(PageManager)))
        manager->EnableTools(false);
}

// The tools disabled in OnOperationStarted are not enabled again here; their state afterwards is
// left to the manager page's own handling of the result.
void CView::OnOperationFinished(int result)
{
    if (auto* encode = dynamic_cast<IEncodePage*>(GetPageObject(PageEncode)))
        encode->OnOperationFinished(result);
    if (auto* manager = dynamic_cast<IManagerPage*>(GetPageObject(PageManager)))
        manager->OnOperationFinished(result);
}

// Null when the manager page is not built, does not implement IManagerPage or has no control at
// the moment, so every caller tests the result. Being const, it reads m_pages and cannot build the
// page.
IPartitionControl* CView::GetPartitionCtrl() const
{
    auto* manager = dynamic_cast<IManagerPage*>(m_pages[PageManager].object);
    return manager ? manager->GetPartitionControl() : nullptr;
}

void CView::Upload()
{
    if (IPartitionControl* control = GetPartitionCtrl(); control && control->HasSelection())
        control->Upload();
}

void CView::Download()
{
    if (IPartitionControl* control = GetPartitionCtrl())
        control->Download();
}

void CView::DeleteSelection()
{
    if (IPartitionControl* control = GetPartitionCtrl())
        control->Delete();
}

void CView::Format()
{
    if (IPartitionControl* control = GetPartitionCtrl())
        control->Format();
}

void CView::Clean()
{
    // A non-zero result from Erase means that the command was not issued; only then is a status
    // reported.
    if (IPartitionControl* control = GetPartitionCtrl(); control && control->Erase() != 0)
        control->ReportStatus("Unable to issue erase command.");
}

void CView::RefreshPartition()
{
    if (IPartitionControl* control = GetPartitionCtrl())
        control->Reload();
}

void CView::SetOrganize(bool organize)
{
    if (auto* manager = dynamic_cast<IManagerPage*>(m_pages[PageManager].object))
        manager->SetOrganizeMode(organize);
}

void CView::OnNoteEvent(const SInstrumentNote& note)
{
    CFocus* focus = CFocus::Get();
    if (!focus)
        return;
    // Once the port is closed no note-off can arrive for keys still held, so all of them are
    // released here.
    if (note.kind == SInstrumentNote::PortClosed)
    {
        if (m_keyboard)
            m_keyboard->SetAllKeysPressed(false);
        return;
    }
    if ((note.kind != SInstrumentNote::NoteOn && note.kind != SInstrumentNote::NoteOff) || !IsInNoteRange(note.note))
        return;
    const bool isOn = note.kind == SInstrumentNote::NoteOn;
    if (m_keyboard)
        m_keyboard->SetKeyPressed(note.note, isOn);
    // Only a note-on moves the focus; after the release it stays on the last note played.
    if (isOn)
        focus->SetKey(note.note, true);
}

void CView::OnKeyboardKey(int key, int zoneID)
{
    if (CFocus* focus = CFocus::Get())
    {
        focus->SetKey(key, false);
        focus->SelectZone(zoneID, true);
    }
}

void CView::OnKeyboardEvent(wxPnlKeyboardEvent& event)
{
    if (event.IsRightButton())
        OnKeyboardContext(event.GetKey());
    else
        OnKeyboardKey(event.GetKey(), event.GetZoneID());
}

void CView::OnKeyboardContext(int key)
{
    // Stored before the menu opens, because a menu event carries only the item's id and
    // OnMenuCommand takes the key from here. A key without a zone gets no menu.
    m_menuKey = key;
    CFocus* focus = CFocus::Get();
    const CMapZone* zone = focus ? focus->FindMapZone(key) : nullptr;
    if (!zone)
        return;
    wxMenu menu;
    if (zone->m_isEnabled)
        menu.Append(MenuKeyDisable, "Disable");
    else
        menu.Append(MenuKeyEnable, "Enable");
    menu.AppendSeparator();
    menu.Append(MenuKeyDeassign, "Deassign");
    PopupMenu(&menu);
}

// A context click only records the stroke for OnMenuCommand, as a global id rather than a layer,
// and leaves the focus alone. With layer -1 or no common zone the previously recorded stroke
// remains.
void CView::OnStrokeView(int layer, bool isContext)
{
    CFocus* focus = CFocus::Get();
    if (!focus)
        return;
    if (isContext)
    {
        CProjectDoc* document = CProjectDoc::Get();
        if (document && focus->GetCommonZone() && layer != -1)
            m_menuStroke = document->GetStrokeGlobalID(focus->GetZoneID(), layer);
        return;
    }
    focus->SelectLayer(layer, true);
}

void CView::OnMapZone(int zoneID, int layer, bool isContext)
{
    CFocus* focus = CFocus::Get();
    if (!focus)
        return;
    // A plain click on the focused stroke changes nothing and ends here. A context click must go
    // on even then, since its stroke still has to be recorded.
    if (!isContext && focus->IsStrokeFocused(zoneID, layer))
        return;
    // Has to come before OnStrokeView, which combines the layer with the focused zone's id to find
    // the menu stroke.
    focus->SelectZoneStroke(zoneID, layer, true);
    OnStrokeView(layer, isContext);
}

void CView::RecolourMap()
{
    CFocus* focus = CFocus::Get();
    if (CMapInfo* map = focus ? focus->GetMap() : nullptr)
    {
        // Constructing the two helpers is all that happens here; neither is used afterwards. The
        // ranges are built before the colouring and outlive it.
        CZoneRanges ranges(*map);
        CZoneColouring colouring(*map);
    }
}

void CView::OnMenuCommand(wxCommandEvent& event)
{
    CFocus* focus = CFocus::Get();
    CProjectDoc* document = CProjectDoc::Get();
    if (!focus || !document)
        return;
    CMapInfo* map = focus->GetMap();
    CMapZone* zone = focus->GetMapZone();
    switch (event.GetId())
    {
    case MenuStrokeEnable:
    case MenuStrokeDisable:
        focus->SetStrokeEnabled(m_menuStroke, event.GetId() == MenuStrokeEnable);
        focus->NotifyDataChanged();
        break;
    case MenuStrokeSolo:
    case MenuStrokeEnableAll:
        // Runs over the strokes of the focused zone. With ids 11, 12 and 13 and menu stroke 12,
        // solo enables 12 and disables the others, while "enable all" enables all three. One
        // notification follows the loop instead of one for each stroke.
        if (zone)
            for (int i = 0; i < zone->GetStrokeCount(); ++i)
            {
                const int id = zone->GetStroke(i)->m_globalID;
                focus->SetStrokeEnabled(id, event.GetId() == MenuStrokeEnableAll || id == m_menuStroke);
            }
        focus->NotifyDataChanged();
        break;
    case MenuKeyEnable:
    case MenuKeyDisable:
        if (map)
        {
            map->SetZoneEnabled(m_menuKey, event.GetId() == MenuKeyEnable, document);
            RecolourMap();
        }
        focus->NotifyDataChanged();
        break;
    case MenuKeyDeassign:
        Deassign();
        break;
    default:
        break;
    }
}

// Relies on OnMenuCommand having checked that the focus and the document exist. When no zone is
// found at the menu key, only the status text changes and no notification is sent.
void CView::Deassign()
{
    CFocus* focus = CFocus::Get();
    CProjectDoc* document = CProjectDoc::Get();
    if (!document->FindZone(m_menuKey))
    {
        SetStatus("Remove failed: Unable to acquire zone");
        return;
    }
    document->RemoveZone(m_menuKey);
    document->UpdateStructure();
    // The removed zone may have been the focused one, so the focus moves to a neighbour once the
    // structure is up to date.
    focus->SelectNearestZone(m_menuKey, false);
    IImportPage* import = ImportPage();
    // Choosing the nearest zone can focus a stroke of another file. If the import page has file 7
    // open and the new stroke belongs to file 3, file 7 is selected again; -1 means that the page
    // has no file.
    if (m_currentPage == PageImport && import && import->GetAudioFileID() != -1)
    {
        const CCommonStroke* stroke = focus->GetStroke();
        if (stroke && stroke->m_fileID != import->GetAudioFileID())
            focus->SelectFile(import->GetAudioFileID(), false);
    }
    // Sent last, so listeners see the zone removed and the focus already in its final place.
    focus->NotifyStructureChanged();
}
