#include "Views/ImportView.h"

#include "Import/AudioFileAdder.h"
#include "Import/Importer.h"
#include "Model/AppConstants.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Model/ZoneOperations.h"
#include "Views/AppServices.h"
#include "Views/AudioFileList.h"
#include "Views/GlobalProgress.h"
#include "Views/TopPanel.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/WaveGraph/PnlWavePlot.h"
#include "Views/Widgets/Keyboard.h"
#include "Views/Widgets/SpinCtrl.h"
#include "Views/Widgets/SpinCtrlNote.h"
#include "Views/Widgets/SpinField.h"
#include "Views/Widgets/SpinModels.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/link.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(CImportView, CPnlCustomBase);
// Only the layout names this class; the main view pulls this file into the program by this name.
wxFORCE_LINK_THIS_MODULE(ImportView);

namespace
{
CProjectDoc* Doc()
{
    return CProjectDoc::Get();
}

void SetEnabled(wxWindow* window, bool enable)
{
    if (window)
        window->Enable(enable);
}

int LowestKey()
{
    return CAppConstants::Get() ? CAppConstants::Get()->GetInstrumentLowestKey() : 0;
}

int HighestKey()
{
    return CAppConstants::Get() ? CAppConstants::Get()->GetInstrumentHighestKey() : 127;
}

// The note the key spins start on (C4).
constexpr int DefaultKey = 60;

// Regions of strokes that do not sound in the focused map.
const wxColour RegionGreyBrush(223, 223, 223);
const wxColour RegionGreyPen(180, 180, 180);
// As the keyboard draws the key of a zone: the focused key in the focus colours, other keys in
// their zone's colour.
const wxColour FocusKeyPen(100, 100, 100);
const wxColour FocusKeyBrush(239, 220, 128);
const wxColour ZoneKeyPen(120, 120, 120);
} // namespace

CImportView::~CImportView()
{
    if (!m_mediaFolder.empty())
        GetAppServices().SetMediaFilesDir(m_mediaFolder);
}

bool CImportView::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_DIALOG"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    FindControls();
    BindEvents();
    if (m_graph)
    {
        m_graph->AttachXAxisManager(FindWindowById(XRCID("ID_PANEL_XAXISMANAGER"), this));
        m_graph->AttachYAxisManager(FindWindowById(XRCID("ID_PANEL_YAXISMANAGER"), this));
        m_graph->SetXZoomPreset(0);
        m_graph->SetYZoomPreset(2);
        m_graph->ShowXGrid(false);
        m_graph->SetAnchor(0, 0.0);
        m_graph->ForbidNegativeView();
    }
    GetAppServices().GetMediaFilesDir(m_mediaFolder);
    if (m_fileList)
        m_fileList->Setup();
    if (m_interval)
    {
        m_interval->SetMin(-48);
        m_interval->SetMax(48);
        m_interval->SetUnits("semi", true);
        m_interval->SetValue(1);
    }
    if (m_threshold)
    {
        m_threshold->SetUnits("dB", true);
        m_threshold->SetMin(-80);
        m_threshold->SetMax(0);
        m_threshold->SetValue(-45);
    }
    // Keys off the instrument are still shown as they are, marked.
    for (CSpinCtrlNote* note : {m_startKey, m_rootKey, m_focusedStrokeKey})
        if (note)
        {
            note->SetMarkedRange(LowestKey(), HighestKey());
            note->SetNoteQuiet(DefaultKey);
        }
    m_lastRootKey = m_rootKey ? m_rootKey->GetNote() : DefaultKey;
    m_isActive = true;
    return true;
}

void CImportView::FindControls()
{
    m_topPanel = FindLayoutControl<CTopPanel>(this, "ID_IMPORT_TOPPANEL", "CTopPanel");
    m_fileList = FindLayoutControl<CAudioFileList>(this, "ID_LISTCTRL_FILE_LIST", "CAudioFileList");
    m_fileEnabled = FindLayoutControl<wxCheckBox>(this, "ID_CHECKBOX_ENABLE_AUDIO_FILE", "wxCheckBox");
    m_removeFile = FindLayoutControl<wxButton>(this, "ID_BUTTON_REMOVE_AUDIO_FILE", "wxButton");
    m_addFile = FindLayoutControl<wxButton>(this, "ID_BUTTON_ADD_AUDIO_FILE", "wxButton");
    m_fileLabel = FindLayoutControl<wxStaticText>(this, "ID_STATIC_IMPORT_VIEW_FILE", "wxStaticText");
    m_graph = FindLayoutControl<CPnlWaveGraph>(this, "ID_PANEL_IMPORT_WAVEGRAPH", "CPnlWaveGraph");
    m_assignName = FindLayoutControl<wxRadioButton>(this, "ID_RADIOBUTTON_ASSIGN_NAME", "wxRadioButton");
    m_assignNumber = FindLayoutControl<wxRadioButton>(this, "ID_RADIOBUTTON_ASSIGN_NUMBER", "wxRadioButton");
    m_singleAssign = FindLayoutControl<wxButton>(this, "ID_BUTTON_SINGLE_ASSIGN", "wxButton");
    m_startKey = FindLayoutControl<CSpinCtrlNote>(this, "ID_PANEL_SPINNOTE_AUTO_STROKE_START", "CSpinCtrlNote");
    m_interval = FindLayoutControl<CSpinCtrl>(this, "ID_SPINCTRL_NOTE_ASSIGN_INTERVAL", "CSpinCtrl");
    m_remap = FindLayoutControl<wxButton>(this, "ID_BUTTON_MULTI_REMAP", "wxButton");
    m_threshold = FindLayoutControl<CSpinCtrl>(this, "ID_SPINCTRL_ANALYZE_THRESHOLD", "CSpinCtrl");
    m_continuous = FindLayoutControl<wxCheckBox>(this, "ID_CHECKBOX_MULTI_SAMPLE_CONTINUOUS", "wxCheckBox");
    m_multiAssign = FindLayoutControl<wxButton>(this, "ID_BUTTON_MULTI_ASSIGN", "wxButton");
    m_rootKey = FindLayoutControl<CSpinCtrlNote>(this, "ID_PANEL_MANUAL_STROKE_NOTE", "CSpinCtrlNote");
    m_focusedStrokeKey =
        FindLayoutControl<CSpinCtrlNote>(this, "ID_PANEL_SPINCTRL_NOTE_FOCUSED_STROKE", "CSpinCtrlNote");
    m_selectionStartText = FindLayoutControl<wxTextCtrl>(this, "ID_TEXTCTRL_SELECTION_START", "wxTextCtrl");
    m_selectionStartSpin = FindLayoutControl<wxWindow>(this, "ID_SPINBUTTON_SELECTION_START", "CSpinArrows");
    m_selectionStopText = FindLayoutControl<wxTextCtrl>(this, "ID_TEXTCTRL_SELECTION_STOP", "wxTextCtrl");
    m_selectionStopSpin = FindLayoutControl<wxWindow>(this, "ID_SPINBUTTON_SELECTION_STOP", "CSpinArrows");
    m_strokeEnabled = FindLayoutControl<wxCheckBox>(this, "ID_CHECKBOX_FOCUSED_STROKE_ENABLED", "wxCheckBox");
    m_deassign = FindLayoutControl<wxButton>(this, "ID_BUTTON_MANUAL_DEASSIGN", "wxButton");
    m_manualAssign = FindLayoutControl<wxButton>(this, "ID_BUTTON_MANUAL_ASSIGN", "wxButton");
    m_deassignAll = FindLayoutControl<wxButton>(this, "ID_BUTTON_DEASSIGN_ALL", "wxButton");
    m_isNameMode = !m_assignName || m_assignName->GetValue();
}

void CImportView::BindEvents()
{
    const auto button = [this](const char* name, void (CImportView::*handler)(wxCommandEvent&))
    { Bind(wxEVT_BUTTON, handler, this, XRCID(name)); };
    button("ID_BUTTON_ADD_AUDIO_FILE", &CImportView::OnAdd);
    button("ID_BUTTON_REMOVE_AUDIO_FILE", &CImportView::OnRemove);
    button("ID_BUTTON_MANUAL_DEASSIGN", &CImportView::OnDeassign);
    button("ID_BUTTON_MANUAL_ASSIGN", &CImportView::OnManualAssign);
    button("ID_BUTTON_MULTI_ASSIGN", &CImportView::OnMultiAssign);
    button("ID_BUTTON_MULTI_REMAP", &CImportView::OnRemap);
    button("ID_BUTTON_DEASSIGN_ALL", &CImportView::OnDeassignAll);
    button("ID_BUTTON_SINGLE_ASSIGN", &CImportView::OnSingleAssign);
    Bind(wxEVT_CHECKBOX, &CImportView::OnFileEnabled, this, XRCID("ID_CHECKBOX_ENABLE_AUDIO_FILE"));
    Bind(wxEVT_CHECKBOX, &CImportView::OnStrokeEnabled, this, XRCID("ID_CHECKBOX_FOCUSED_STROKE_ENABLED"));
    Bind(wxEVT_RADIOBUTTON, &CImportView::OnAssignName, this, XRCID("ID_RADIOBUTTON_ASSIGN_NAME"));
    Bind(wxEVT_RADIOBUTTON, &CImportView::OnAssignNumber, this, XRCID("ID_RADIOBUTTON_ASSIGN_NUMBER"));
    Bind(wxEVT_AUDIOFILELIST_ACTIVATED, &CImportView::OnListActivated, this);
    Bind(wxEVT_AUDIOFILELIST_DESELECTED, &CImportView::OnListDeselected, this);
    Bind(wxEVT_AUDIOFILELIST_REMOVE, &CImportView::OnListRemove, this);
    Bind(wxEVT_AUDIOFILELIST_ENABLE, &CImportView::OnListEnable, this);
    Bind(wxEVT_AUDIOFILELIST_DISABLE, &CImportView::OnListDisable, this);
    Bind(wxEVT_SPINCTRLNOTE_VALUE, &CImportView::OnFocusedStrokeKey, this,
         XRCID("ID_PANEL_SPINCTRL_NOTE_FOCUSED_STROKE"));
    Bind(wxEVT_SPINCTRLNOTE_VALUE, &CImportView::OnStartKey, this, XRCID("ID_PANEL_SPINNOTE_AUTO_STROKE_START"));
    Bind(wxEVT_SPINCTRLNOTE_VALUE, &CImportView::OnRootKey, this, XRCID("ID_PANEL_MANUAL_STROKE_NOTE"));
    Bind(wxEVT_TEXT_ENTER, &CImportView::OnSelectionStartText, this, XRCID("ID_TEXTCTRL_SELECTION_START"));
    Bind(wxEVT_TEXT_ENTER, &CImportView::OnSelectionStopText, this, XRCID("ID_TEXTCTRL_SELECTION_STOP"));
    Bind(wxEVT_SPIN_UP, &CImportView::OnSelectionStartUp, this, XRCID("ID_SPINBUTTON_SELECTION_START"));
    Bind(wxEVT_SPIN_DOWN, &CImportView::OnSelectionStartDown, this, XRCID("ID_SPINBUTTON_SELECTION_START"));
    Bind(wxEVT_SPIN_UP, &CImportView::OnSelectionStopUp, this, XRCID("ID_SPINBUTTON_SELECTION_STOP"));
    Bind(wxEVT_SPIN_DOWN, &CImportView::OnSelectionStopDown, this, XRCID("ID_SPINBUTTON_SELECTION_STOP"));
    Bind(wxEVT_PNL_WAVEGRAPH, &CImportView::OnWaveGraphEvent, this);
    Bind(wxEVT_MENU, &CImportView::OnMenu, this, MenuAssign, MenuNothing);
}

IPlayCursor* CImportView::GetPlayCursorGraph()
{
    return m_graph;
}

void CImportView::SetLabel(const wxString& text)
{
    if (m_progress)
        m_progress->SetLabel(text);
}

bool CImportView::SetPercent(int percent)
{
    return !m_progress || !m_progress->SetPercent(percent);
}

void CImportView::SetText(const wxString& text)
{
    SetLabel(text);
}

void CImportView::ShowError(const wxString& text, const wxString& caption)
{
    const bool wasDisabled = !GetAppServices().IsUIEnabled();
    wxMessageBox(text, caption, wxOK | wxICON_ERROR, wxTheApp->GetTopWindow());
    // The box takes the pointer lock away from the progress panel; a locked interface gets it back.
    if (wasDisabled)
        GetAppServices().EnableUI(false);
}

void CImportView::ShowInformation(const wxString& text, const wxString& caption)
{
    const bool wasDisabled = !GetAppServices().IsUIEnabled();
    wxMessageBox(text, caption, wxOK | wxICON_INFORMATION, wxTheApp->GetTopWindow());
    if (wasDisabled)
        GetAppServices().EnableUI(false);
}

void CImportView::SetActive(bool active)
{
    m_isActive = active;
    if (active)
        if (CFocus* focus = CFocus::Get())
            focus->NotifyFocusChanged();
}

void CImportView::SetSharedState(IKeyboardModel* keyboard, STopPanelState* state)
{
    m_keyboard = dynamic_cast<CKeyboard*>(keyboard);
    if (m_topPanel)
        m_topPanel->SetSharedState(keyboard, state);
}

void CImportView::Synchronize(int)
{
    RefreshView();
}

bool CImportView::GetSelection(int& start, int& end) const
{
    start = m_selectionStart;
    end = m_selectionEnd;
    return HasSelection();
}

bool CImportView::HasSelection() const
{
    return m_proxy && m_selectionStart >= 0 && m_selectionEnd <= m_proxy->GetLength() &&
           m_selectionEnd - m_selectionStart > 0;
}

void CImportView::SelectAllFiles()
{
    if (m_fileList)
        m_fileList->SelectAll();
}

void CImportView::ResetForProject()
{
    m_openFile = -1;
    m_openFilePath.clear();
    m_focusedRegion = -1;
    if (m_graph)
    {
        m_graph->ClearStroke();
        m_graph->SetXZoomPreset(0);
        m_graph->SetYZoomPreset(2);
    }
    m_proxy.reset();
    CProjectDoc* doc = Doc();
    if (!doc)
        return;
    const wxString folder = doc->GetAudioFileCount() > 0 ? wxFileName(doc->GetAudioFile(0)->GetFullPath()).GetPath()
                                                         : wxFileName(doc->GetPath()).GetPath();
    if (!folder.empty())
        m_mediaFolder = folder;
}

void CImportView::CloseFile()
{
    SetEnabled(m_singleAssign, false);
    SetEnabled(m_multiAssign, false);
    m_selectionStart = m_selectionEnd = -1;
    m_focusedRegion = -1;
    m_openFile = -1;
    m_openFilePath.clear();
    if (m_fileList)
        m_fileList->SetFiles(Doc());
    if (m_graph)
        m_graph->ClearStroke();
    m_proxy.reset();
}

// ---- Import runs ----

SImportOptions CImportView::MakeDefaultOptions() const
{
    SImportOptions options;
    options.m_useFileName = 0;
    options.m_nameMode = 2;
    options.m_importerType = 3;
    options.m_assignMode = 0;
    options.m_continuous = 0;
    options.m_multiVelocity = 0;
    options.m_startNote = m_startKey ? m_startKey->GetNote() : DefaultKey;
    const int interval = m_interval ? m_interval->GetValue() : 1;
    options.m_interval = interval == 0 ? 1 : interval;
    options.m_thresholdDb = m_threshold ? m_threshold->GetValue() : -45;
    options.m_loopPercent = 25;
    options.m_audioFileId = -1;
    options.m_strokeType = 0;
    options.m_notePattern = NotePattern;
    return options;
}

wxString CImportView::ResultText(int result, const SImportOptions& options)
{
    const bool isAdding = options.m_assignMode == 0;
    const wxString word = isAdding ? "Add" : "Assign";
    switch (result)
    {
    case 0:
        return isAdding ? "Add completed successfully. Now assign the file(s) to the keyboard."
                        : "Assign completed successfully.";
    case CImporter::ResultDuplicate:
        return wxString::Format("%s completed successfully. Duplicates were removed.", word);
    case CImporter::ResultBadSize:
        return options.m_assignMode == 1
                   ? wxString("File is too large to be a single sample. No stroke assigned.")
                   : wxString::Format("%s did not complete entirely due to invalid samples sizes.", word);
    case CImporter::ResultKeyOutOfRange:
        return wxString::Format("%s did not complete entirely due to invalid target zones.", word);
    case CAudioFileAdder::ResultCancelled:
        return wxString::Format("%s cancelled.", word);
    default:
        return wxString::Format("%s failed.", word);
    }
}

bool CImportView::RunImport(const wxArrayString& files, const wxArrayString& folders, const SImportOptions& options)
{
    CProjectDoc* doc = Doc();
    if (!doc)
        return false;
    if (m_progress)
    {
        m_progress->SetYield(true);
        m_progress->EnableCancel(true);
    }
    SetPercent(0);
    GetAppServices().EnableUI(false);

    CAudioFileAdder adder(options, this, this);
    const bool isAdding = options.m_assignMode == 0;
    const wxString word = isAdding ? "Add" : "Assign";
    std::vector<int> before;
    if (isAdding)
        for (int i = 0; i < doc->GetAudioFileCount(); ++i)
            before.push_back(doc->GetAudioFile(i)->GetID());
    const int countBefore = doc->GetAudioFileCount();

    int result = 0;
    if (!files.empty())
    {
        SetLabel(word + "ing...");
        if (const int code = adder.AddFiles(files, *doc))
            result = code;
    }
    for (const wxString& folder : folders)
    {
        SetLabel(word + "ing...");
        if (const int code = adder.AddFolder(folder, *doc))
        {
            result = code;
            break;
        }
    }

    doc->UpdateStructure();
    UpdateAllZoneRanges(*doc);
    ColourAllZones(*doc);
    if (doc->GetAudioFileCount() != countBefore || m_openFile == -1)
    {
        int newest = -1;
        for (int i = 0; i < doc->GetAudioFileCount(); ++i)
            newest = std::max(newest, doc->GetAudioFile(i)->GetID());
        if (newest != -1)
            OpenFile(newest);
    }
    if (CFocus* focus = CFocus::Get())
    {
        focus->SelectFile(m_openFile, false);
        focus->NotifyStructureChanged();
    }
    else
        RefreshView();

    SetPercent(100);
    SetLabel(ResultText(result, options));
    GetAppServices().EnableUI(true);
    if (m_progress)
        m_progress->EnableCancel(false);
    if (isAdding && m_fileList)
    {
        std::vector<int> added;
        for (int i = 0; i < doc->GetAudioFileCount(); ++i)
        {
            const int id = doc->GetAudioFile(i)->GetID();
            if (std::find(before.begin(), before.end(), id) == before.end())
                added.push_back(id);
        }
        m_fileList->SelectIds(added);
    }
    if (m_progress)
        m_progress->SetYield(false);
    return result == 0;
}

void CImportView::AddFiles()
{
    wxFileDialog dialog(this, "Select files to add...", m_mediaFolder, wxEmptyString, "Wave files (*.wav)|*.wav",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
    {
        SetLabel("Add cancelled.");
        return;
    }
    wxArrayString paths;
    dialog.GetPaths(paths);
    wxArrayString files;
    wxArrayString folders;
    for (const wxString& path : paths)
    {
        const wxFileName name(path);
        if (name.HasName() || name.HasExt())
            files.push_back(path);
        else
            folders.push_back(path);
    }
    RunImport(files, folders, MakeDefaultOptions());
    if (!files.empty())
        m_mediaFolder = wxFileName(files[0]).GetPath();
}

void CImportView::AddFolder()
{
    SetLabel("Adding folder...");
    wxDirDialog dialog(this, "Adding folder...", m_mediaFolder, wxDD_DEFAULT_STYLE, wxDefaultPosition, wxDefaultSize,
                       "wxDirCtrl");
    // A chooser closed without a folder is a cancel too: an empty path would list the working folder.
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty())
    {
        SetLabel("Add cancelled.");
        return;
    }
    m_mediaFolder = dialog.GetPath();
    wxArrayString folders;
    folders.push_back(m_mediaFolder);
    RunImport(wxArrayString(), folders, MakeDefaultOptions());
}

void CImportView::OnAdd(wxCommandEvent&)
{
    AddFiles();
}

void CImportView::OnSingleAssign(wxCommandEvent&)
{
    SImportOptions options = MakeDefaultOptions();
    options.m_assignMode = 1;
    options.m_useFileName = 1;
    options.m_nameMode = m_isNameMode ? 0 : 1;
    wxArrayString files;
    std::vector<int> ids;
    if (m_fileList)
        m_fileList->GetSelectedIds(ids);
    if (ids.empty() && m_openFile != -1)
        ids.push_back(m_openFile);
    for (int id : ids)
        if (const CAudioFile* file = Doc() ? Doc()->FindAudioFile(id) : nullptr)
            files.push_back(file->GetFullName());
    if (!files.empty())
        RunImport(files, wxArrayString(), options);
}

void CImportView::OnMultiAssign(wxCommandEvent&)
{
    const CAudioFile* file = Doc() && m_openFile != -1 ? Doc()->FindAudioFile(m_openFile) : nullptr;
    if (!file)
        return;
    SImportOptions options = MakeDefaultOptions();
    options.m_useFileName = 0;
    options.m_continuous = m_continuous && m_continuous->GetValue() ? 1 : 0;
    options.m_importerType = 0;
    options.m_assignMode = 2;
    wxArrayString files;
    files.push_back(file->GetFullName());
    RunImport(files, wxArrayString(), options);
}

void CImportView::OnAssignName(wxCommandEvent&)
{
    m_isNameMode = true;
    if (m_assignName)
        m_assignName->SetValue(true);
    if (m_assignNumber)
        m_assignNumber->SetValue(false);
}

void CImportView::OnAssignNumber(wxCommandEvent&)
{
    m_isNameMode = false;
    if (m_assignNumber)
        m_assignNumber->SetValue(true);
    if (m_assignName)
        m_assignName->SetValue(false);
}

void CImportView::OnRemap(wxCommandEvent&)
{
    CProjectDoc* doc = Doc();
    if (!doc || !m_interval || !m_startKey)
        return;
    if (m_interval->GetValue() == 0)
    {
        SetLabel("Nothing to do since remap interval is 0.");
        return;
    }
    CZoneRemap remap(*doc, m_openFile, m_startKey->GetNote(), m_interval->GetValue());
    SetLabel(remap.IsSuccess() ? wxString("Remapping completed.") : remap.GetMessage());
    doc->UpdateStructure();
    if (CFocus* focus = CFocus::Get())
        focus->NotifyStructureChanged();
}

// ---- The open file ----

bool CImportView::OpenFile(int id)
{
    CProjectDoc* doc = Doc();
    CAudioFile* file = doc ? doc->FindAudioFile(id) : nullptr;
    if (!file)
        return false;
    const wxString path = file->GetFullPath();
    if (!wxFileName::FileExists(path))
    {
        ShowError(wxString::Format("Unable to open %s: File does not exist.", path), "Unable to open audio file");
        return false;
    }
    m_openFile = id;
    m_openFilePath = path;
    SetLabel(wxString::Format("Opening %s...", path));
    wxBusyCursor busy;
    m_proxy.reset();
    CCommonStroke* whole = file->GetWholeFileStroke();
    if (!whole)
    {
        SetLabel("Unable to acquire file info.");
        return false;
    }
    if (CStrokeCache* cache = CStrokeCache::Get())
        m_proxy.reset(cache->GetProxy(whole));
    if (m_proxy)
        m_proxy->SetRawPositions(1);
    if (m_graph && m_proxy)
    {
        m_graph->ClearMarkers();
        m_graph->ClearRegions();
        m_graph->ShowMarkers(true);
        if (m_graph->GetAnchor() > m_proxy->GetLength())
            m_graph->SetAnchor(0, 0.0);
        m_graph->SetStroke(m_proxy.get());
        m_graph->SetXZoomPreset(m_graph->GetXZoomPreset());
        m_graph->SetYZoom(m_graph->GetYZoom(), true);
        m_graph->EnableSelection(true);
        m_graph->RecomputeView();
    }
    m_focusedRegion = -1;
    SetEnabled(m_singleAssign, true);
    SetEnabled(m_multiAssign, true);
    if (m_fileList)
        m_fileList->SelectId(id);
    SetLabel(wxString::Format("File %s opened successfully.", wxFileName(path).GetFullName()));
    SetPercent(100);
    return true;
}

void CImportView::RefreshView()
{
    CProjectDoc* doc = Doc();
    if (m_fileList)
        m_fileList->SetFiles(doc);
    if (!m_isActive || !doc || m_isRefreshing)
        return;
    m_isRefreshing = true;
    SetEnabled(m_remap, doc->GetZoneCount() > 0);
    if (m_graph)
    {
        const bool hasFile = doc->GetAudioFileCount() > 0 && m_openFile != -1;
        m_graph->EnableXAxisControls(hasFile);
        m_graph->EnableYAxisControls(hasFile);
    }
    UpdateSelectionTexts();
    UpdateFocusedStroke();
    if (m_fileLabel)
        m_fileLabel->SetLabel(m_openFile != -1 ? AbbreviatePath(m_openFilePath) : wxString("No file opened"));
    if (m_graph)
    {
        if (m_openFile == -1)
            m_graph->ClearStroke();
        DrawRegions();
        if (HasSelection())
            m_graph->SetSelection(m_selectionStart, m_selectionEnd);
        else
            m_graph->SetSelection(0, 0);
        m_graph->UpdateOverlays();
        if (m_graph->GetPlot())
            m_graph->GetPlot()->Refresh(false);
    }
    UpdateFileControls();
    m_isRefreshing = false;
}

void CImportView::UpdateFocusedStroke()
{
    CFocus* focus = CFocus::Get();
    CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr;
    CMapZone* zone = focus ? focus->GetMapZone() : nullptr;
    if (stroke && zone && stroke->GetFileID() != m_openFile)
    {
        const int fileID = stroke->GetFileID();
        if (OpenFile(fileID))
        {
            // The newly opened file is read again from the top, once.
            m_isRefreshing = false;
            RefreshView();
            m_isRefreshing = true;
            return;
        }
        stroke = nullptr;
    }
    if (m_fileList)
        m_fileList->SelectId(m_openFile);
    if (stroke && zone)
    {
        SetEnabled(m_deassignAll, true);
        SetEnabled(m_focusedStrokeKey, true);
        if (m_focusedStrokeKey)
            m_focusedStrokeKey->SetNoteQuiet(zone->GetNo());
        if (m_manualAssign && !m_manualAssign->IsEnabled())
        {
            SetEnabled(m_deassign, true);
            SetEnabled(m_strokeEnabled, true);
            if (m_strokeEnabled)
                m_strokeEnabled->SetValue(focus->IsStrokeEnabled(stroke->GetGlobalID()));
        }
        m_focusedRegion = stroke->GetGlobalID();
    }
    else
    {
        SetEnabled(m_deassignAll, false);
        SetEnabled(m_deassign, false);
        SetEnabled(m_focusedStrokeKey, false);
        SetEnabled(m_strokeEnabled, false);
    }
}

void CImportView::UpdateFileControls()
{
    std::vector<int> ids;
    const bool hasSelection = m_fileList && m_fileList->GetSelectedIds(ids) > 0;
    SetEnabled(m_removeFile, hasSelection);
    SetEnabled(m_fileEnabled, hasSelection);
    if (!hasSelection || !m_fileEnabled)
        return;
    CFocus* focus = CFocus::Get();
    CMapInfo* map = focus ? focus->GetMap() : nullptr;
    const CMapAudioFile* entry = map ? map->FindAudioFile(ids.front()) : nullptr;
    m_fileEnabled->SetValue(entry && entry->IsEnabled());
}

void CImportView::UpdateSelectionTexts()
{
    const bool hasSelection = m_proxy && std::abs(m_selectionEnd - m_selectionStart) >= 1 && m_selectionStart >= 0;
    const double rate = m_proxy && m_proxy->GetSampleRate() > 0 ? m_proxy->GetSampleRate() : 44100.0;
    if (hasSelection)
    {
        if (m_selectionStartText)
            m_selectionStartText->ChangeValue(wxString::Format("%.2fs", m_selectionStart / rate));
        if (m_selectionStopText)
            m_selectionStopText->ChangeValue(wxString::Format("%.2fs", m_selectionEnd / rate));
        UpdateRootKey();
    }
    else
    {
        if (m_selectionStartText)
            m_selectionStartText->ChangeValue("n/a");
        if (m_selectionStopText)
            m_selectionStopText->ChangeValue("n/a");
    }
    // Only one of the two note controls is shown: the new sample's key while there is a selection.
    if (m_rootKey)
        m_rootKey->Show(hasSelection);
    if (m_focusedStrokeKey)
        m_focusedStrokeKey->Show(!hasSelection);
    for (wxWindow* window : {static_cast<wxWindow*>(m_manualAssign), static_cast<wxWindow*>(m_selectionStartText),
                             static_cast<wxWindow*>(m_selectionStopText), static_cast<wxWindow*>(m_selectionStartSpin),
                             static_cast<wxWindow*>(m_selectionStopSpin)})
        SetEnabled(window, hasSelection);
    SetEnabled(m_deassign, !hasSelection);
    SetEnabled(m_strokeEnabled, !hasSelection);
    if (m_rootKey && m_rootKey->GetParent())
        m_rootKey->GetParent()->Layout();
}

void CImportView::UpdateRootKey()
{
    CProjectDoc* doc = Doc();
    if (!doc || !m_rootKey)
        return;
    int key = doc->FindFreeZoneNo(m_rootKey->GetNote(), 0);
    if (key == -1)
        key = doc->FindFreeZoneNo(m_rootKey->GetNote(), 1);
    if (key != -1 && key != m_rootKey->GetNote())
        m_rootKey->SetNoteQuiet(key);
    m_lastRootKey = m_rootKey->GetNote();
}

// ---- Files ----

void CImportView::OnRemove(wxCommandEvent&)
{
    RemoveSelectedFiles();
}

void CImportView::OnListRemove(wxCommandEvent&)
{
    RemoveSelectedFiles();
}

void CImportView::RemoveSelectedFiles()
{
    CProjectDoc* doc = Doc();
    std::vector<int> ids;
    if (!doc || !m_fileList || m_fileList->GetSelectedIds(ids) == 0)
        return;
    for (int id : ids)
    {
        if (id == m_openFile)
        {
            m_openFile = -1;
            m_openFilePath.clear();
            m_proxy.reset();
            m_selectionStart = m_selectionEnd = -1;
            SetEnabled(m_singleAssign, false);
            SetEnabled(m_multiAssign, false);
        }
        std::vector<int> removedStrokes;
        doc->RemoveAudioFile(id, removedStrokes);
        if (m_graph)
            for (int stroke : removedStrokes)
                m_graph->RemoveRegion(stroke);
    }
    doc->UpdateStructure();
    m_fileList->SetFiles(doc);
    if (m_graph)
        m_graph->ClearStroke();
    m_focusedRegion = -1;
    CFocus* focus = CFocus::Get();
    if (focus && focus->GetZoneID() != -1)
        focus->SelectZoneStroke(focus->GetZoneID(), std::max(focus->GetLayer(), 0), false);
    SetLabel("Audio file removed from project.");
    if (focus)
        focus->NotifyStructureChanged();
    else
        RefreshView();
}

void CImportView::SetSelectedFilesEnabled(bool enable)
{
    CProjectDoc* doc = Doc();
    CFocus* focus = CFocus::Get();
    std::vector<int> ids;
    if (!doc || !focus || !focus->GetMap() || !m_fileList || m_fileList->GetSelectedIds(ids) == 0)
        return;
    for (int id : ids)
        doc->SetMapFileEnabled(focus->GetInstrumentID(), focus->GetMapID(), id, enable);
    RecolourFocusedMap();
    focus->NotifyDataChanged();
}

void CImportView::RecolourFocusedMap()
{
    CFocus* focus = CFocus::Get();
    if (CMapInfo* map = focus ? focus->GetMap() : nullptr)
    {
        ResetZoneRanges(*map);
        CZoneColouring colouring(*map);
    }
}

void CImportView::OnListEnable(wxCommandEvent&)
{
    SetSelectedFilesEnabled(true);
}

void CImportView::OnListDisable(wxCommandEvent&)
{
    SetSelectedFilesEnabled(false);
}

void CImportView::OnFileEnabled(wxCommandEvent&)
{
    CFocus* focus = CFocus::Get();
    CMapInfo* map = focus ? focus->GetMap() : nullptr;
    std::vector<int> ids;
    if (!map || !m_fileList || m_fileList->GetSelectedIds(ids) == 0)
        return;
    const CMapAudioFile* first = map->FindAudioFile(ids.front());
    SetSelectedFilesEnabled(!(first && first->IsEnabled()));
}

void CImportView::OnListActivated(wxCommandEvent& event)
{
    UpdateFileControls();
    std::vector<int> ids;
    if (!m_fileList || m_fileList->GetSelectedIds(ids) != 1)
        return;
    const int id = m_fileList->GetRowId(event.GetId());
    if (id == -1 || id != ids.front())
        return;
    if (id != m_openFile && !OpenFile(id))
        return;
    if (CFocus* focus = CFocus::Get())
    {
        focus->SelectFile(id, false);
        focus->NotifyFocusChanged();
    }
    else
        RefreshView();
}

void CImportView::OnListDeselected(wxCommandEvent&)
{
    UpdateFileControls();
}

// ---- Strokes ----

int CImportView::FocusedZoneKey() const
{
    CFocus* focus = CFocus::Get();
    const CMapZone* zone = focus ? focus->GetMapZone() : nullptr;
    return zone ? zone->GetNo() : -1;
}

void CImportView::ManualAssign(int start, int end, int key)
{
    CProjectDoc* doc = Doc();
    if (!doc || !m_proxy)
        return;
    end = std::min(end, m_proxy->GetLength());
    start = std::max(start, 0);
    if (end - start <= 0)
        return;
    wxBusyCursor busy;
    SetLabel("Creating sample..");
    const float peak = m_proxy->GetMinMax(start, end);
    const int result = doc->AddStroke(m_openFile, peak, key, 0, start, end, -1, -1, -1, -1, false, 0, true);
    if (result != CProjectDoc::AddStrokeOk)
    {
        SetLabel("Sample assign failed.");
        return;
    }
    doc->UpdateStructure();
    if (CFocus* focus = CFocus::Get())
        focus->SelectStroke(doc->GetLastGlobalStrokeID());
    SetLabel("Sample assigned.");
}

int CImportView::FindRegionAt(int position) const
{
    CProjectDoc* doc = Doc();
    if (!doc || m_openFile == -1)
        return -1;
    if (const CCommonStroke* focused = m_focusedRegion != -1 ? doc->FindStroke(m_focusedRegion) : nullptr)
        if (focused->GetFileID() == m_openFile && focused->m_begin <= position && position <= focused->m_end)
            return m_focusedRegion;
    for (int z = 0; z < doc->GetZoneCount(); ++z)
    {
        const CCommonZone* zone = doc->GetZone(z);
        for (int i = 0; i < zone->GetStrokeCount(); ++i)
        {
            const CCommonStroke* stroke = zone->GetStroke(i);
            if (stroke->GetFileID() == m_openFile && stroke->m_begin <= position && position <= stroke->m_end)
                return stroke->GetGlobalID();
        }
    }
    return -1;
}

void CImportView::SplitAtCursor()
{
    CProjectDoc* doc = Doc();
    CFocus* focus = CFocus::Get();
    if (!doc || !focus)
        return;
    const int cursor = m_selectionStart;
    const int id = FindRegionAt(cursor);
    if (id == -1)
    {
        SetLabel("Split at cursor failed: No sample selected.");
        return;
    }
    int zoneID = -1;
    int layer = -1;
    doc->LocateStroke(id, zoneID, layer);
    if (focus->GetZoneID() == -1 || zoneID != focus->GetZoneID())
    {
        SetLabel("Split at cursor failed: Zone focus mismatch.");
        return;
    }
    CCommonStroke* stroke = doc->FindStroke(id);
    if (!stroke || stroke->GetLayer() != layer)
    {
        SetLabel("Split at cursor failed: Cannot find the focused sample.");
        return;
    }
    if (!(stroke->m_begin <= cursor - 1 && stroke->m_end >= cursor + 1))
    {
        SetLabel("Split at cursor failed: Cursor is not inside the selected sample.");
        return;
    }
    CAudioFile* file = doc->FindAudioFile(m_openFile);
    if (!file)
    {
        SetLabel("Split at cursor failed: Unable to get focused file.");
        return;
    }
    const double overlap = 0.1 * file->GetSampleRate();
    const double oldEnd = std::trunc(stroke->m_end);
    const double newBegin = std::min(std::trunc(cursor - overlap), oldEnd);
    stroke->SetEnd(std::max(std::trunc(cursor - 1 + overlap), 0.0));
    const int key = FocusedZoneKey();
    if (key != -1 && doc->FindZone(key))
    {
        CTranspose transpose(*doc, CTranspose::Up, key + 1);
        doc->UpdateStructure();
        focus->NotifyStructureChanged();
    }
    ManualAssign(static_cast<int>(newBegin), static_cast<int>(oldEnd), key + 1);
    SetLabel("Split at cursor completed.");
}

void CImportView::OnManualAssign(wxCommandEvent&)
{
    const int start = m_selectionStart;
    const int end = m_selectionEnd;
    m_selectionStart = m_selectionEnd = -1;
    UpdateRootKey();
    ManualAssign(start, end, m_rootKey ? m_rootKey->GetNote() : DefaultKey);
}

void CImportView::DeassignStroke(int globalID)
{
    CProjectDoc* doc = Doc();
    CFocus* focus = CFocus::Get();
    int zoneID = -1;
    int layer = -1;
    if (!doc || globalID < 0 || !doc->LocateStroke(globalID, zoneID, layer))
    {
        SetLabel("Sample deassign failed.");
        return;
    }
    const int key = FocusedZoneKey();
    if (!doc->RemoveStroke(globalID, true))
    {
        SetLabel("Sample deassign failed.");
        return;
    }
    doc->UpdateStructure();
    if (m_graph)
        m_graph->RemoveRegion(globalID);
    m_contextStroke = -1;
    m_focusedRegion = -1;
    if (focus)
    {
        const CCommonZone* zone = key != -1 ? doc->FindZone(key) : nullptr;
        if (zone)
            focus->SelectZone(zone->m_zoneID, true);
        else
            focus->SelectFile(m_openFile, true);
    }
    SetLabel("Sample deassigned.");
    if (focus)
        focus->NotifyFocusChanged();
}

void CImportView::OnDeassign(wxCommandEvent&)
{
    CFocus* focus = CFocus::Get();
    if (CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr)
        DeassignStroke(stroke->GetGlobalID());
}

void CImportView::OnDeassignAll(wxCommandEvent&)
{
    CProjectDoc* doc = Doc();
    if (!doc || m_openFile == -1)
        return;
    const int key = FocusedZoneKey();
    std::vector<int> removed;
    doc->RemoveStrokesOfFile(m_openFile, removed);
    doc->UpdateStructure();
    m_focusedRegion = -1;
    CFocus* focus = CFocus::Get();
    if (!focus)
    {
        RefreshView();
        return;
    }
    const CCommonZone* zone = key != -1 ? doc->FindZone(key) : nullptr;
    if (zone)
        focus->SelectZone(zone->m_zoneID, false);
    else
        focus->SelectFile(m_openFile, false);
    focus->NotifyStructureChanged();
}

void CImportView::SetStrokeEnabled(int globalID, bool enable)
{
    CFocus* focus = CFocus::Get();
    if (!focus)
        return;
    focus->SetStrokeEnabled(globalID, enable);
    RecolourFocusedMap();
    focus->NotifyFocusChanged();
}

void CImportView::OnStrokeEnabled(wxCommandEvent& event)
{
    CFocus* focus = CFocus::Get();
    if (CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr)
        SetStrokeEnabled(stroke->GetGlobalID(), event.IsChecked());
}

void CImportView::OnFocusedStrokeKey(wxCommandEvent& event)
{
    CProjectDoc* doc = Doc();
    CFocus* focus = CFocus::Get();
    CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr;
    const CMapZone* zone = focus ? focus->GetMapZone() : nullptr;
    if (!doc || !stroke || !zone || !m_focusedStrokeKey)
        return;
    const int from = zone->GetNo();
    const int wanted = m_focusedStrokeKey->GetNote();
    if (wanted == from)
        return;
    const bool isDown = event.GetInt() == 1;
    const int key = doc->FindFreeZoneNo(wanted, isDown ? 1 : 0);
    // A key that holds a sample sends it on to the next free key: the user is told where it went.
    if (const wxString moved = KeyMoveSentence(wanted, key, from, isDown); !moved.empty())
        SayRefused(m_focusedStrokeKey, moved);
    if (key == -1 || key == from)
    {
        m_focusedStrokeKey->SetNoteQuiet(from);
        return;
    }
    const int globalID = stroke->GetGlobalID();
    doc->MoveStroke(globalID, from, key);
    doc->UpdateStructure();
    focus->SelectStroke(globalID);
}

void CImportView::OnStartKey(wxCommandEvent&)
{
    if (CFocus* focus = CFocus::Get(); focus && m_startKey)
        focus->SetKey(m_startKey->GetNote(), true);
}

void CImportView::OnRootKey(wxCommandEvent& event)
{
    CProjectDoc* doc = Doc();
    if (!doc || !m_rootKey)
        return;
    // The search runs the way the user turned the spin; without a free key that way the spin keeps
    // its old note.
    const int key = doc->FindFreeZoneNo(m_rootKey->GetNote(), event.GetInt() == 1 ? 1 : 0);
    m_rootKey->SetNoteQuiet(key != -1 ? key : m_lastRootKey);
    m_lastRootKey = m_rootKey->GetNote();
    if (CFocus* focus = CFocus::Get())
        focus->SetKey(m_rootKey->GetNote(), true);
}

// ---- Selection ----

void CImportView::SetSelectionStart(int position)
{
    GetAppServices().FocusView();
    if (!m_proxy)
        return;
    const int length = m_proxy->GetLength();
    if (position > m_selectionEnd)
        position = m_selectionEnd - 2;
    position = std::clamp(position, 0, std::max(length, 0));
    if (position <= m_selectionEnd && position <= length)
        m_selectionStart = position;
    if (CFocus* focus = CFocus::Get())
        focus->NotifyDataChanged();
    else
        RefreshView();
}

void CImportView::SetSelectionEnd(int position)
{
    GetAppServices().FocusView();
    if (!m_proxy)
        return;
    const int length = m_proxy->GetLength();
    if (position < m_selectionStart)
        position = m_selectionStart + 2;
    position = std::clamp(position, 0, std::max(length, 0));
    if (position >= m_selectionStart && position <= length)
        m_selectionEnd = position;
    if (CFocus* focus = CFocus::Get())
        focus->NotifyDataChanged();
    else
        RefreshView();
}

bool CImportView::ParseSeconds(const wxString& text, int& frames) const
{
    return m_proxy && TimeSpin::Parse(text, m_proxy->GetSampleRate(), frames);
}

void CImportView::OnSelectionStartText(wxCommandEvent&)
{
    int frames = 0;
    if (m_selectionStartText && ParseSeconds(m_selectionStartText->GetValue(), frames))
        SetSelectionStart(frames);
}

void CImportView::OnSelectionStopText(wxCommandEvent&)
{
    int frames = 0;
    if (m_selectionStopText && ParseSeconds(m_selectionStopText->GetValue(), frames))
        SetSelectionEnd(frames);
}

void CImportView::StepSelection(bool isStart, int direction)
{
    if (!m_proxy)
        return;
    const double step = direction * SelectionStepSeconds * m_proxy->GetSampleRate();
    if (isStart)
        SetSelectionStart(static_cast<int>(std::trunc(m_selectionStart + step)));
    else
        SetSelectionEnd(static_cast<int>(std::trunc(m_selectionEnd + step)));
}

void CImportView::OnSelectionStartUp(wxSpinEvent&)
{
    StepSelection(true, 1);
}

void CImportView::OnSelectionStartDown(wxSpinEvent&)
{
    StepSelection(true, -1);
}

void CImportView::OnSelectionStopUp(wxSpinEvent&)
{
    StepSelection(false, 1);
}

void CImportView::OnSelectionStopDown(wxSpinEvent&)
{
    StepSelection(false, -1);
}

// ---- The graph ----

void CImportView::DrawRegions()
{
    CProjectDoc* doc = Doc();
    CFocus* focus = CFocus::Get();
    if (!m_graph || !doc || !m_proxy)
        return;
    m_graph->ClearRegions();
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
            if (zone->GetStroke(i)->GetFileID() == m_openFile)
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
        if ((isEnabled || isFocused) && entry.key >= 0)
            RegionStyle(entry.key, focusedKey, brush, pen);
        const int start = m_proxy->ToPosition(entry.stroke->m_begin);
        const int end = m_proxy->ToPosition(entry.stroke->m_end);
        m_graph->AddRegion(start, end, id, brush, pen);
    }
}

void CImportView::RegionStyle(int key, int focusedKey, wxBrush& brush, wxPen& pen) const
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

void CImportView::OnWaveGraphEvent(wxPnlWaveGraphEvent& event)
{
    CProjectDoc* doc = Doc();
    CFocus* focus = CFocus::Get();
    if (!doc || !m_graph || !m_proxy)
        return;
    switch (event.m_kind)
    {
    case wxPnlWavePlotEvent::LeftDown:
    {
        m_selectionStart = m_selectionEnd = event.m_position;
        const wxIntPtr id = m_graph->FindRegionAt(event.m_position);
        int zoneID = -1;
        int layer = -1;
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
        if (m_selectionEnd < m_selectionStart)
            std::swap(m_selectionStart, m_selectionEnd);
        UpdateSelectionTexts();
        break;
    case wxPnlWavePlotEvent::RightDown:
    {
        if (m_selectionEnd < m_selectionStart)
            std::swap(m_selectionStart, m_selectionEnd);
        const std::unique_ptr<wxMenu> menu = MakeContextMenu(event.m_position);
        PopupMenu(menu.get());
        return;
    }
    default:
        return;
    }
    if (focus)
        focus->NotifyFocusChanged();
    else
        RefreshView();
}

std::unique_ptr<wxMenu> CImportView::MakeContextMenu(int position)
{
    auto menu = std::make_unique<wxMenu>();
    m_rightClickPosition = position;
    const auto zoomItems = [&menu](bool isZoomIn)
    {
        if (isZoomIn)
            menu->Append(MenuZoomIn, "Zoom In");
        menu->Append(MenuZoomOut, "Zoom Out");
        menu->Append(MenuZoomOutFull, "Zoom Out Full");
    };
    if (m_selectionStart < m_selectionEnd && m_selectionStart <= position && position <= m_selectionEnd)
    {
        menu->Append(MenuAssign, "Assign Sample");
        menu->AppendSeparator();
        menu->Append(MenuZoomSelection, "Zoom Selection");
        zoomItems(false);
        return menu;
    }
    m_contextStroke = m_graph ? static_cast<int>(m_graph->FindRegionAt(position)) : -1;
    if (m_contextStroke == -1)
    {
        zoomItems(true);
        return menu;
    }
    CFocus* focus = CFocus::Get();
    if (focus && focus->IsStrokeEnabled(m_contextStroke))
        menu->Append(MenuDisable, "Disable Sample");
    else
        menu->Append(MenuEnable, "Enable Sample");
    menu->AppendSeparator();
    menu->Append(MenuDeassign, "Deassign Sample");
    menu->Append(MenuSplit, "Split Sample At Cursor");
    const CCommonStroke* focused = focus ? focus->GetStroke() : nullptr;
    menu->Enable(MenuSplit, m_graph && m_graph->IsCursorInView() && focused &&
                                m_graph->FindRegionAt(m_selectionStart) == focused->GetGlobalID());
    menu->AppendSeparator();
    menu->Append(MenuZoomSample, "Zoom Sample");
    zoomItems(true);
    return menu;
}

void CImportView::OnMenu(wxCommandEvent& event)
{
    RunMenuCommand(event.GetId());
}

void CImportView::RunMenuCommand(int id)
{
    switch (id)
    {
    case MenuAssign:
    {
        wxCommandEvent unused;
        OnManualAssign(unused);
        break;
    }
    case MenuDeassign:
        DeassignStroke(m_contextStroke);
        break;
    case MenuDisable:
    case MenuEnable:
        SetStrokeEnabled(m_contextStroke, id == MenuEnable);
        break;
    case MenuSplit:
        SplitAtCursor();
        break;
    case MenuPlay:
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

void CImportView::Zoom(int id)
{
    if (!m_graph || !m_proxy)
        return;
    const int length = m_proxy->GetLength();
    switch (id)
    {
    case MenuZoomOutFull:
        m_graph->ShowRange(0, length);
        break;
    case MenuZoomOut:
        m_graph->ZoomOut(3);
        break;
    case MenuZoomIn:
        m_graph->ZoomIn(3, m_rightClickPosition);
        break;
    case MenuZoomSample:
        m_graph->ShowRegion(m_contextStroke);
        break;
    case MenuZoomSelection:
    {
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
    RefreshView();
}

void CImportView::PostParentClick(const char* buttonName)
{
    if (!GetParent())
        return;
    auto* click = new wxCommandEvent(wxEVT_BUTTON, XRCID(buttonName));
    wxQueueEvent(GetParent(), click);
}
