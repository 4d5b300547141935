/*
 * Runs an encode of the focused instrument and map and hands the written files to the connected
 * instrument. Generate checks the focus, creates a driver for the chosen mode and runs it
 * synchronously; ReportResult turns the result code into messages, and Deliver starts the
 * download. From there completion events drive the page: OnOperationFinished leads to
 * SelectOnInstrument and finally EndGenerate. m_state guards the sequence from idle through
 * generating, downloading and selecting, and m_writtenFiles carries the file list across those
 * asynchronous steps. Each run that passed BeginGenerate has to reach EndGenerate, or the page
 * stays busy.
 */
#include "Views/EncodeView.h"

#include "App/Project/ProjectCommands.h"
#include "Codec/CodecRecords.h"
#include "Common/SharedConstants.h"
#include "Encode/BundleList.h"
#include "Encode/EncodeFileNames.h"
#include "Encode/EncodeVOInstrument.h"
#include "Encode/EncodeVOSingleStroke.h"
#include "FileManager/CommandCodes.h"
#include "FileSystem/FileSystem.h"
#include "Model/AppConstants.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/Instrument.h"
#include "Model/InstrumentParams.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Views/AppServices.h"
#include "Views/GlobalProgress.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/link.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

// Registers the class with wxWidgets' run-time class information so that it can be created by
// name. That needs the default constructor, so the real setup happens in Create.
wxIMPLEMENT_DYNAMIC_CLASS(CEncodeView, CPnlCustomBase);

namespace
{
// Looks the control up by its resource ID below the parent. When it is missing or has another
// type, AttachUnknownControl is tried with the class name; the result can still be null, which is
// why the page tests its control pointers before use.
template <typename T> T* FindControl(wxWindow* parent, const char* name, const char* className)
{
    wxWindow* window = wxWindow::FindWindowById(wxXmlResource::GetXRCID(name), parent);
    if (auto* control = dynamic_cast<T*>(window))
        return control;
    return dynamic_cast<T*>(AttachUnknownControl(parent, className, name));
}

// Converts a linear amplitude factor to decibels: 1.0 gives 0 dB, 0.5 about -6.02 dB and 2.0 about
// +6.02 dB. The factor has to be above zero to give a finite value.
double GainToDb(double gain)
{
    return 20.0 * std::log10(gain);
}

Ostrel::Codec::SHeaderInfo MakeHeader(const CInstrument& instrument)
{
    Ostrel::Codec::SHeaderInfo header;
    header.m_editorVersion = CEncodeView::EditorVersion;
    header.m_buildNumber = CEncodeView::BuildNumber;
    const int mode = instrument.GetAllocMode();
    // Only modes 1 and 2 are passed on; any other value, such as 3 or -1, is written as 0.
    header.m_allocMode = mode == 1 || mode == 2 ? mode : 0;
    return header;
}

// Keys without a note info keep 0 dB and 0 cents.
Ostrel::Codec::SKeyMap MakeKeyMap(const CMapInfo& map)
{
    Ostrel::Codec::SKeyMap keyMap;
    keyMap.m_detune = map.GetDetune();
    keyMap.m_gain = GainToDb(map.GetGain());
    for (int i = 0; i < map.GetNoteCount(); ++i)
    {
        const CNoteInfo* note = map.GetNoteInfo(i);
        // A missing note becomes key -1, so the one range check below drops both null entries and
        // keys outside the table. The note's own number, not the loop index, selects the slot:
        // index 0 holding key 60 fills slot 60.
        const int key = note ? note->GetNo() : -1;
        if (key < 0 || key >= static_cast<int>(keyMap.m_keyGains.size()))
            continue;
        keyMap.m_keyDetunes[static_cast<size_t>(key)] = note->GetDetune();
        // The gain is asked of the map by key, while the detune comes straight from the note.
        keyMap.m_keyGains[static_cast<size_t>(key)] = GainToDb(map.GetNoteGain(key));
    }
    return keyMap;
}

// Without default parameters the returned record stays as constructed.
Ostrel::Codec::SParamInfo MakeParameters(const CInstrument& instrument)
{
    Ostrel::Codec::SParamInfo parameters;
    if (const CDefaultParams* defaults = instrument.GetDefaultParams())
        parameters.SetData(defaults->GetBuffer(), defaults->GetBufferSize());
    return parameters;
}

Ostrel::Codec::SStyleInfo MakeStyle(const CInstrument& instrument)
{
    Ostrel::Codec::SStyleInfo style;
    // The values are positional: their order here is the order in which they are stored, so a new
    // or moved entry shifts the meaning of those behind it. An instrument without these attributes
    // keeps the default style.
    if (const CSampLibAttrs* a = instrument.GetSampLibAttrs())
        style.m_values = {a->m_decay,     a->m_release,     a->m_monoMode,          a->m_dynamics,         a->m_velAmpl,
                          a->m_velTimbre, a->m_octaveShift, a->m_atkVelocityAmount, a->m_vl3SlowAttackMode};
    return style;
}

// Generate and UpdateSize both build their names here, so the size shown belongs to the same file
// path that an encode into the media folder uses. Without a commands object the project counts as
// not named.
CEncodeFileNames MakeFileNames(const wxString& folder, const CProjectDoc& document, const CProjectCommands* commands)
{
    return CEncodeFileNames(folder, document.GetPath(), commands && commands->IsNamed());
}

wxString MediaFolder()
{
    wxString folder;
    GetAppServices().GetMediaFilesDir(folder);
    return folder;
}
} // namespace

bool CEncodeView::CReport::SetGauge(int percent)
{
    // Without a progress display the answer is false, the same as a false from SetPercent.
    return m_view.m_progress && m_view.m_progress->SetPercent(percent);
}

void CEncodeView::CReport::SetLabel(const wxString& text)
{
    if (m_view.m_progress)
        m_view.m_progress->SetLabel(text);
}

void CEncodeView::CReport::SetInstrumentSize(const wxString& text)
{
    if (m_view.m_progress)
        m_view.m_progress->SetInstrumentSize(text);
}

void CEncodeView::CReport::AppendLog(const wxString& text)
{
    if (m_view.m_log)
        m_view.m_log->AppendText(text);
}

CEncodeView::CEncodeView() = default;
CEncodeView::~CEncodeView() = default;

// Only the parent is used; the ID, position, size and style are ignored because the layout comes
// from the resource. Controls are created before the state is reset to idle with no driver and no
// link, so SetManager has to be called afterwards.
bool CEncodeView::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    CreateControls(parent);
    BindEvents();
    m_state = StateIdle;
    m_driver.reset();
    m_link = nullptr;
    m_sampLibPartition = 0;
    m_isCancelRequested = false;
    return true;
}

// The handlers are bound on the page rather than on the buttons: button events propagate from a
// child to its parent, so this works even if a button pointer is null.
void CEncodeView::BindEvents()
{
    Bind(wxEVT_BUTTON, &CEncodeView::OnEncodeAll, this, XRCID("ID_ENCODE_ALL_BUTTON"));
    Bind(wxEVT_BUTTON, &CEncodeView::OnEncode, this, XRCID("ID_ENCODE_BUTTON"));
    Bind(wxEVT_BUTTON, &CEncodeView::OnCancel, this, XRCID("ID_BUTTON_ENCODE_CANCEL"));
}

void CEncodeView::CreateControls(wxWindow* parent)
{
    // A failed load is logged but does not stop the lookups below.
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_ENCODE_DIALOG"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    m_modeKeep = FindControl<wxRadioButton>(this, "ID_ENCODE_MODE_KEEP_STRUCT", "wxRadioButton");
    m_modeSingle = FindControl<wxRadioButton>(this, "ID_ENCODE_MODE_SINGLE", "wxRadioButton");
    m_modeBundle = FindControl<wxRadioButton>(this, "ID_ENCODE_MODE_BUNDLE", "wxRadioButton");
    m_encodeAllButton = FindControl<wxButton>(this, "ID_ENCODE_ALL_BUTTON", "wxButton");
    m_encodeButton = FindControl<wxButton>(this, "ID_ENCODE_BUTTON", "wxButton");
    m_cancelButton = FindControl<wxButton>(this, "ID_BUTTON_ENCODE_CANCEL", "wxButton");
    m_header = FindControl<wxStaticText>(this, "wxID_PROGRESS_BAR_HEADER", "wxStaticText");
    m_log = FindControl<wxTextCtrl>(this, "ID_ENCODE_LOG", "wxTextCtrl");
}

// Keeps the link and finds the sample partition by name, taking the first match. With no match, or
// with a null link, the index is 0. The index is read only here, so a link to another instrument
// has to be passed in again.
void CEncodeView::SetManager(IEncodeInstrumentLink* link)
{
    m_link = link;
    m_sampLibPartition = 0;
    if (!link)
        return;
    for (int i = 0; i < link->GetPartitionCount(); ++i)
        if (link->GetPartitionName(i) == Ostrel::PartitionNameSampLib)
        {
            m_sampLibPartition = i;
            break;
        }
}

void CEncodeView::OnEncodeAll(wxCommandEvent&)
{
    // Encode All forces the encode and sends the complete file list, whereas Encode leaves both
    // off and sends only files that differ from the instrument's. The last argument is ignored by
    // Generate.
    Generate(MediaFolder(), true, true, true, false);
}

void CEncodeView::OnEncode(wxCommandEvent&)
{
    Generate(MediaFolder(), false, false, true, false);
}

// Reaches a running driver because events are handled during the yields of Generate. Outside the
// encode itself m_driver is null, and only the flag is set, which EndGenerate clears.
void CEncodeView::OnCancel(wxCommandEvent&)
{
    if (m_cancelButton)
        m_cancelButton->Disable();
    m_isCancelRequested = true;
    if (m_driver)
        m_driver->Cancel();
}

// Cancel is the opposite of the two encode buttons: it is available exactly when they are not.
void CEncodeView::EnableButtons(bool idle)
{
    if (m_encodeButton)
        m_encodeButton->Enable(idle);
    if (m_encodeAllButton)
        m_encodeAllButton->Enable(idle);
    if (m_cancelButton)
        m_cancelButton->Enable(!idle);
}

// The guard against overlapping runs. A second request that arrives during a yield, or while a
// transfer or selection is pending, finds the state not idle and gets false without changing
// anything. After true, the caller owes an EndGenerate, directly or through a later completion
// event.
bool CEncodeView::BeginGenerate()
{
    if (m_state != StateIdle)
        return false;
    GetAppServices().EnableUI(false);
    EnableButtons(false);
    m_state = StateGenerating;
    return true;
}

void CEncodeView::EndGenerate()
{
    GetAppServices().EnableUI(true);
    m_state = StateIdle;
    m_isCancelRequested = false;
    EnableButtons(true);
}

void CEncodeView::SetStatus(const wxString& text)
{
    if (m_progress)
        m_progress->SetLabel(text);
    // The status line shows only the last word of a run; the log keeps every one.
    if (m_log)
        m_log->AppendText(text + "\n");
}

// The message box is modal and returns only when the user closes it. During a run the state is
// still StateGenerating then, so no other encode can start behind it.
void CEncodeView::ShowError(const wxString& text, const wxString& caption)
{
    wxMessageBox(text, caption, wxOK | wxICON_ERROR, wxTheApp->GetTopWindow());
}

// Shows the instrument file's size only while that file is at least as new as the document's last
// change; otherwise "-- KB" stays. With a file time of 100 s, a document changed at 100 still
// shows the size, and one changed at 101 does not. An invalid file time counts as -1.
void CEncodeView::UpdateSize()
{
    CProjectDoc* document = CProjectDoc::Get();
    if (!m_progress || !document)
        return;
    const CEncodeFileNames names = MakeFileNames(MediaFolder(), *document, m_commands);
    const wxString& path = names.GetInstrumentFileName();
    wxString text = "-- KB";
    if (Ostrel::FileSystem::Exists(path))
    {
        const wxDateTime time = Ostrel::FileSystem::GetModificationTime(path);
        const int64_t seconds = time.IsValid() ? TimeToSeconds(time.GetValue().GetValue()) : -1;
        if (seconds >= document->GetLastModifyDate())
            text = FormatSizeText(static_cast<int64_t>(wxFileName::GetSize(path).GetValue()));
    }
    m_progress->SetInstrumentSize(text);
}

bool CEncodeView::WriteBundleList(const wxString& path, const wxArrayString& list)
{
    if (BundleList::Write(path, list))
        return true;
    SetStatus("Unable to create VOSB-file. Synth not updated.");
    return false;
}

// Sets m_mode together with the driver, because ReportResult and Deliver still need the mode after
// the driver is gone. The single-stroke button is tested first; if neither button is set, false is
// returned and both members stay as they were.
bool CEncodeView::CreateDriver(const CEncodeFileNames& names, CProjectDoc& document, int instrumentID, int mapIndex)
{
    if (m_modeSingle && m_modeSingle->GetValue())
    {
        m_mode = ModeSingleStroke;
        m_driver = std::make_unique<CEncodeVOSingleStroke>(names, document, instrumentID, mapIndex);
        return true;
    }
    if (m_modeBundle && m_modeBundle->GetValue())
    {
        m_mode = ModeInstrumentFile;
        m_driver = std::make_unique<CEncodeVOInstrument>(names, document, instrumentID, mapIndex);
        return true;
    }
    return false;
}

// The document and focus checks come before BeginGenerate, so they can return without unlocking
// anything; after it, each exit has to lead to EndGenerate. The call blocks until the encode is
// done, but a download it starts finishes later through OnOperationFinished.
void CEncodeView::Generate(const wxString& folder, bool force, bool fullDownload, bool download, bool)
{
    CProjectDoc* document = CProjectDoc::Get();
    if (!document || document->GetZoneCount() == 0)
    {
        SetStatus("Nothing to generate.");
        return;
    }
    CFocus* focus = CFocus::Get();
    CInstrument* instrument = focus ? focus->GetInstrument() : nullptr;
    CMapInfo* map = focus ? focus->GetMap() : nullptr;
    if (!instrument || !map)
    {
        SetStatus("ERROR: Focus is incomplete, cannot encode");
        return;
    }
    if (!BeginGenerate())
        return;
    const CEncodeFileNames names = MakeFileNames(folder, *document, m_commands);
    if (!CreateDriver(names, *document, instrument->GetID(), focus->GetMapID()))
    {
        SetStatus("ERROR: Unknown encode mode selected!");
        EndGenerate();
        return;
    }
    if (force)
        m_driver->SetForce(true);

    const Ostrel::Codec::SHeaderInfo header = MakeHeader(*instrument);
    Ostrel::Codec::SKeyMap keyMap = MakeKeyMap(*map);
    const Ostrel::Codec::SParamInfo parameters = MakeParameters(*instrument);
    const Ostrel::Codec::SStyleInfo style = MakeStyle(*instrument);
    wxArrayString written;

    // Yielding lets the interface handle events during the blocking encode; without it a click on
    // Cancel would wait until the run is over.
    if (m_progress)
    {
        m_progress->SetYield(true);
        m_progress->EnableCancel(true);
    }
    int result = EncodeOk;
    int failedStrokeID = -1;
    {
        // The sink lives as long as the driver may reach it: a Cancel arriving in a yield of its last
        // gauge update still finds it.
        CEncodeProgress sink(m_report);
        result = m_driver->Generate(header, keyMap, parameters, style, written, sink);
        // The failed stroke and the detail text belong to the driver, so they are fetched before
        // it is released below.
        failedStrokeID = m_driver->GetFailedStrokeID();
        m_failureDetail = m_driver->GetFailureDetail();
        if (m_progress)
            m_progress->EnableCancel(false);
        // Released inside this block, so the driver is gone before the sink it reports to. From
        // here on OnCancel finds no driver.
        m_driver.reset();
    }

    // On success Deliver takes over the duty to end the run, at once or after the transfer; on
    // failure it ends here.
    if (ReportResult(result, failedStrokeID, names, written))
        Deliver(names, fullDownload, download, written);
    else
        EndGenerate();
    if (m_progress)
        m_progress->SetYield(false);
}

// Tells the user how the encode ended and returns true only when there is something to deliver. It
// may add to the written list, and m_writtenFiles is kept as a copy of it.
bool CEncodeView::ReportResult(int result, int failedStrokeID, const CEncodeFileNames& names, wxArrayString& written)
{
    m_writtenFiles = written;
    const wxString& instrumentFile = names.GetInstrumentFileName();
    switch (result)
    {
    case EncodeOk:
        return true;
    case EncodeUpToDate:
        SetStatus("Instrument file is up to date.");
        // An up-to-date instrument file still goes into the list, so that Deliver can offer it to
        // an instrument that may lack it or hold a different one. The copy is then renewed, since
        // the one above was made before this addition.
        if (m_mode == ModeInstrumentFile)
            written.Add(instrumentFile);
        m_writtenFiles = written;
        return true;
    case EncodeCancelled:
        SetStatus("Generate cancelled.");
        // A file left under the instrument's name would have a recent time, and UpdateSize could
        // show it as a current result.
        if (Ostrel::FileSystem::Exists(instrumentFile))
            Ostrel::FileSystem::Remove(instrumentFile);
        return false;
    case EncodeOpenFailed:
        ShowError(wxString::Format("Unable to open %s.\n\nPlease verify that the output folder is not read-only (such "
                                   "as a CD/DVD), and that %s is not marked as read-only.\n\nIf this does not solve "
                                   "the problem, please save your project in another folder and re-generate the "
                                   "instrument.",
                                   instrumentFile, wxFileName(instrumentFile).GetFullName()),
                  "Generate Failed");
        SetStatus(wxString::Format("Generate failed: Unable to open %s", instrumentFile));
        return false;
    default:
        break;
    }
    // The other codes build a dialog text from the result, the zone if the stroke is found, and
    // the driver's detail; the status line gets a shorter version.
    wxString text = CEncodeVO::GetResultText(result);
    const CProjectDoc* document = CProjectDoc::Get();
    // A run that failed before any stroke (no instrument, an unwritable map file) names no zone.
    if (const CCommonZone* zone = document ? document->FindZoneOfStroke(failedStrokeID) : nullptr)
        text += wxString::Format(", zone %s (sample ID %d)\n", NoteNumberToName(zone->GetNo()), failedStrokeID);
    if (!m_failureDetail.empty())
        text += "\n" + m_failureDetail;
    ShowError(text, "Generate Failure");
    // A file that could not be written is named, with the reason, on the status line as well.
    const bool isNamed = result == EncodeWriteFailed && !m_failureDetail.empty();
    SetStatus(wxString::Format("Generate failed: %s", isNamed ? m_failureDetail : CEncodeVO::GetResultText(result)));
    // What a failed run left is no sound the instrument could play: nothing is sent.
    return false;
}

// Handles the cases in order: no download wanted, no ready instrument, then the transfer. Each
// path either ends the run or leaves it in a state whose completion event will end it.
void CEncodeView::Deliver(const CEncodeFileNames& names, bool fullDownload, bool download, wxArrayString& written)
{
    if (!download)
    {
        SetStatus("Generate complete.");
        EndGenerate();
        return;
    }
    if (!m_link || !m_link->IsReady())
    {
        SetStatus("Generate complete. Not downloading since synth is not connected.");
        EndGenerate();
        return;
    }
    if (m_mode == ModeSingleStroke)
    {
        // The list is written before its own name is added, so it names the strokes but not
        // itself, while the transfer includes both.
        const wxString bundle = names.GetBundleListName();
        if (!WriteBundleList(bundle, written))
        {
            SetStatus(wxString::Format("Unable to create file %s", bundle));
            EndGenerate();
            return;
        }
        written.Add(bundle);
    }
    // Stored in the member because SelectOnInstrument reads it when the completion event arrives,
    // after the local list is gone.
    m_writtenFiles = written;
    // For a full download the bank and location of -1 let the instrument choose the place within
    // the partition.
    const int result = fullDownload ? m_link->Download({m_sampLibPartition, -1, -1}, m_writtenFiles, DownloadFlags)
                                    : m_link->DownloadIfChanged(m_sampLibPartition, m_writtenFiles);
    if (result == IEncodeInstrumentLink::Started)
    {
        SetStatus("Initiating file transfer...");
        // OnOperationFinished ignores completions in StateGenerating, so the state has to change
        // before the transfer's completion is reported.
        m_state = StateDownloading;
        // The transfer runs on completion events; the user may work meanwhile.
        GetAppServices().EnableUI(true);
    }
    else if (result == IEncodeInstrumentLink::NothingToSend)
    {
        SetStatus("Synth is up to date.");
        // Zero stands for success: nothing was sent because the instrument already has the files,
        // so the sound can be selected right away.
        SelectOnInstrument(0);
    }
    else
    {
        SetStatus(wxString::Format("Download failed: %s", m_link->GetResultText(result)));
        EndGenerate();
    }
}

// Selects the sound only after a success, with exactly one file and a new enough protocol. A
// single-stroke run with three strokes has four files including the bundle list, so it skips the
// selection and ends the run.
void CEncodeView::SelectOnInstrument(int result)
{
    if (result == 0 && m_writtenFiles.size() == 1 && m_link && m_link->GetFileTransferVersion() >= MinSelectVersion)
    {
        IEncodeInstrumentLink::SLocation found;
        // The search takes a name without its folder, so "/media/P.vsmp" becomes "P.vsmp".
        const wxString name = wxFileName(m_writtenFiles[0]).GetFullName();
        if (m_link->FindFile(m_sampLibPartition, name, found))
        {
            const int selected = m_link->SetFocus(found);
            if (selected == IEncodeInstrumentLink::Started)
            {
                // The run stays open until the selection's own completion arrives; returning here
                // skips the EndGenerate below, which serves the other outcomes.
                m_state = StateSelecting;
                return;
            }
            SetStatus(wxString::Format("Select failed: %s", m_link->GetResultText(selected)));
        }
    }
    EndGenerate();
}

// Drops the link before anything else, so no later step can use it. SetManager has to supply a new
// one before files can be sent again.
void CEncodeView::OnDisconnected()
{
    m_link = nullptr;
    // A file cut off on its way is no sound on the instrument; the user must know to send it again.
    if (m_state == StateDownloading)
        SetStatus(Ostrel::FileManager::GetDisconnectedText(Ostrel::FileManager::CommandDownload));
    // A running encode ends by itself and then finds no instrument to send to; ending it here would
    // unlock the interface under the running driver.
    if (m_state == StateDownloading || m_state == StateSelecting)
        EndGenerate();
}

// The state decides which operation the result belongs to. A download moves on to the selection,
// whose completion comes back here in StateSelecting and ends the run.
void CEncodeView::OnOperationFinished(int result)
{
    // Only the page's own download and selection end here; the manager's other operations, or one
    // finishing while an encode runs, leave the page alone.
    if (m_state == StateDownloading)
    {
        // A transfer that did not end well says so instead of ending without a word. The result is
        // the operation's outcome (failed or cancelled), not a command's result code.
        if (result == IEncodeInstrumentLink::OutcomeCancelled)
            SetStatus("Download cancelled.");
        else if (result != 0)
        {
            // The link may already be gone or know no message; both give an empty text and the
            // general wording.
            const wxString failure = m_link ? m_link->GetFailureText() : wxString();
            SetStatus(failure.empty() ? wxString("Download failed.") : failure);
        }
        // Called for failures too: a result of 2, cancelled, fails the first test there and goes
        // straight to EndGenerate.
        SelectOnInstrument(result);
    }
    else if (m_state == StateSelecting)
    {
        if (result == 0)
            SetStatus("Download completed successfully.");
        EndGenerate();
    }
}

// The page class is named only by the main view's layout. Last in the file: the macro takes no
// semicolon, and the formatter would read the next declaration as part of it.
wxFORCE_LINK_THIS_MODULE(EncodeView)
