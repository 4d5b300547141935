#include "Views/View.h"

#include "App/Quorvex.h"
#include "Model/AppConstants.h"
#include "Views/GlobalProgress.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(CView, CPnlCustomBase);

wxBEGIN_EVENT_TABLE(CView, CPnlCustomBase)
    EVT_NOTEBOOK_PAGE_CHANGED(XRCID("ID_NOTEBOOK"), CView::OnPageChanged)
wxEND_EVENT_TABLE()

namespace
{
struct SPageNames
{
    const char* panel;
    const char* object;
};

// In the order of CView::EPage.
const SPageNames KeptPages[CView::KeptPageCount] = {
    {"ID_TAB_PANEL_IMPORT", "ID_PANEL_IMPORTVIEW"},
    {"ID_PANEL_LOOP", "ID_PANEL_WAVEVIEW_LOOP"},
    {"ID_PANEL_START", "ID_PANEL_WAVEVIEW_START"},
    {"ID_PANEL_START_SKIP_ATTACK", "ID_PANEL_WAVEVIEW_START_SKIP_ATTACK"},
    {"ID_PANEL_MAP", "ID_PANEL_MAPVIEW"},
    {"ID_PANEL_SAMPLIB_STYLE", "ID_SAMPLIB_STYLE_VIEW"},
    {"ID_PANEL_NEW_FT", "ID_PNL_SYNTH"},
};

// Pages of other products that this program builds but does not show.
const char* const HiddenPageTitles[] = {"Sample", "MovarEncode", "Encode", "Lumeo Style", "Vokra Brisca"};

constexpr float DefaultOutputLevel = 0.8f;

wxWindow* FindOrAttach(wxWindow* parent, const char* name, const char* className)
{
    wxWindow* window = wxWindow::FindWindowById(wxXmlResource::GetXRCID(name), parent);
    return window ? window : AttachUnknownControl(parent, className, name);
}
} // namespace

CView::~CView()
{
    wxGetApp().SetAudioLevel(m_outputLevel);
    Stop();
}

bool CView::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    m_streamRef = nullptr;
    CreateControls(parent);
    Centre();
    m_currentPage = 0;
    m_outputLevel = DefaultOutputLevel;
    wxGetApp().GetAudioLevel(m_outputLevel);
    // TODO: create the keyboard model and the top-panel state and register them with the pages,
    // once the page classes exist.
    return true;
}

void CView::CreateControls(wxWindow* parent)
{
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_VIEW"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    m_notebook = dynamic_cast<wxNotebook*>(FindOrAttach(this, "ID_NOTEBOOK", "wxNotebook"));
    m_focusPanel = FindOrAttach(this, "ID_DUMMY_FOCUS_PANEL", "wxPanel");
    for (int i = 0; i < KeptPageCount; ++i)
    {
        m_pages[i].panel = FindOrAttach(this, KeptPages[i].panel, "wxPanel");
        m_pages[i].object = FindOrAttach(this, KeptPages[i].object, "CPnlCustomBase");
    }
    m_strokePage = FindOrAttach(this, "ID_PANEL_WAVEVIEW_STROKE", "CPnlCustomBase");
    m_encodePage = FindOrAttach(this, "ID_PANEL_ENCODE_VIEW", "CPnlCustomBase");
    RemoveHiddenPages();
}

void CView::RemoveHiddenPages()
{
    if (!m_notebook)
        return;
    size_t i = 0;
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

void CView::OnPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    if (event.GetOldSelection() == -1)
        return;
    m_currentPage = event.GetSelection();
    for (int i = 0; i < KeptPageCount; ++i)
    {
        SPage& page = m_pages[i];
        wxSizer* sizer = page.panel ? page.panel->GetSizer() : nullptr;
        if (!sizer || !page.object)
            continue;
        if (i == m_currentPage)
        {
            if (!sizer->GetItem(page.object))
                sizer->Add(page.object, 1, wxGROW | wxALL, 0);
            sizer->Layout();
        }
        else
            sizer->Detach(page.object);
        // TODO: tell the page object whether it is active, once the page classes exist.
    }
    // TODO: notify through the focus object (NotifyFocusChanged) once it exists.
    Synchronize(FocusChanged);
}

void CView::Synchronize(int)
{
    // TODO: keyboard marks, play cursor, playback and the pages' own synchronisation.
    wxGetApp().EnableMenuItem("Edit", "Select All", m_currentPage == PageImport || m_currentPage == PageManager);
}

void CView::UpdateTopPanels()
{
    // TODO: audio-ready flag and level of the top-panel state, once the top panels exist.
}

void CView::SetInstrumentSize(const wxString& text)
{
    m_sizeText = text;
}

void CView::TakeFocus()
{
    if (m_focusPanel)
        m_focusPanel->SetFocus();
}

void CView::OnArrowUp(bool, bool)
{
    // TODO: detune step of the focused key on the map page.
}

void CView::OnArrowDown(bool, bool)
{
    // TODO: detune step of the focused key on the map page.
}

void CView::OnArrowLeft(bool, bool)
{
    // TODO: previous key (keyboard model) or, with Ctrl, the key one below.
}

void CView::OnArrowRight(bool, bool)
{
    // TODO: next key (keyboard model) or, with Ctrl, the key one above.
}

void CView::TogglePlay()
{
    wxGetApp().FocusView();
    // TODO: start or stop the player.
}

void CView::Play(bool)
{
    // TODO: playback of the focused sample or the import page's file.
}

void CView::Stop()
{
    if (m_progress)
        m_progress->SetLabel(wxEmptyString);
    // TODO: stop the player with its fade-out.
}

void CView::SelectAll()
{
    // TODO: the import page's or the manager page's select-all.
}

void CView::OnAudioSettings()
{
    // TODO: the audio device dialog.
}

void CView::GenerateAndDownload(bool)
{
    // TODO: the encode page's Generate with download.
}

void CView::GenerateOnly(bool)
{
    // TODO: the encode page's Generate without download.
}

void CView::ImportFiles()
{
    // TODO: the import page adds audio files.
}

void CView::ImportFolder()
{
    // TODO: the import page adds a folder.
}

wxString CView::GetMediaFolder() const
{
    // TODO: the import page's folder; until it exists the stored setting stands in.
    wxString folder;
    wxGetApp().GetMediaFilesDir(folder);
    return folder;
}

wxString CView::GetWorkingFolder() const
{
    wxString folder;
    wxGetApp().GetWorkingDir(folder);
    if (folder.empty())
        folder = CAppConstants::GetDocumentsDir();
    if (!wxGetApp().DirExists(folder))
        wxGetApp().MakeDirTree(folder);
    return folder;
}

void CView::ReloadPages()
{
    // TODO: the wave, import and map pages reload from the document.
}

void CView::ResetPages()
{
    // TODO: the wave, import, map and encode pages are cleared.
    if (m_notebook && m_notebook->GetPageCount() > 0 &&
        m_notebook->GetSelection() == static_cast<int>(m_notebook->GetPageCount()) - 1)
        m_notebook->SetSelection(0);
}

void CView::ShowFirstPage()
{
    if (m_notebook && m_notebook->GetPageCount() > 0)
        m_notebook->SetSelection(0);
}
