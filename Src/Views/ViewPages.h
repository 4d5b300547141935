#pragma once

#include "Model/ProjectDoc.h"

#include <wx/event.h>
#include <wx/string.h>

class CGlobalProgress;
class IEncodeInstrumentLink;
namespace Ostrel::USBManager
{
class CManager;
class IProgress;
} // namespace Ostrel::USBManager
class CProjectCommands;
class CStrokeProxy;
class IPlayCursor;
struct STopPanelState;

// What the main view asks of the editor pages. Each page class implements the interface of its kind;
// a page object that does not (still a plain panel) is skipped. GUI thread only.

class IKeyboardModel;

class IViewPage : public CProjectDoc::CSynchronizationHandler
{
  public:
    // Whether the page is the notebook's current page.
    virtual void SetActive(bool active) = 0;
    // The keyboard model and the top-panel state on which the page builds its top panel; both
    // outlive the page's use of them.
    virtual void SetSharedState(IKeyboardModel* keyboard, STopPanelState* state) = 0;
    virtual void SetProgress(CGlobalProgress*) {}
    virtual void ReloadPage() {}
    virtual void ResetPage() {}
    // The waveform graph that shows the play cursor; null when the page has none.
    virtual IPlayCursor* GetPlayCursorGraph() { return nullptr; }
};

// The import page: the audio file list, the file's waveform and its selection.
class IImportPage : public IViewPage
{
  public:
    // The current audio file's id; -1 when none.
    virtual int GetAudioFileID() const = 0;
    // The current file's proxy (raw file positions); null when none. Not owned.
    virtual CStrokeProxy* GetFileProxy() const = 0;
    // The selection in positions of the file proxy; false when nothing is selected.
    virtual bool GetSelection(int& start, int& end) const = 0;
    virtual void SelectAllFiles() = 0;
    // The "MediaFilesDir" folder the page holds.
    virtual wxString GetMediaFolder() const = 0;
    virtual void AddFiles() = 0;
    virtual void AddFolder() = 0;
};

// The four wave editors.
class IWavePage : public IViewPage
{
  public:
    // The focused stroke's proxy, owned by the view; null when no stroke is focused.
    virtual void SetStrokeProxy(CStrokeProxy* proxy) = 0;
};

class IMapPage : public IViewPage
{
  public:
    // Detune of the focused key by a step in cents.
    virtual void StepNoteDetune(int cents) = 0;
};

class IEncodePage : public IViewPage
{
  public:
    virtual void SetProjectCommands(CProjectCommands* commands) = 0;
    // The instrument manager's side that the page sends through; null while none is connected.
    virtual void SetManager(IEncodeInstrumentLink* link) = 0;
    virtual void Generate(const wxString& mediaFolder, bool force, bool fullDownload, bool download, bool fourth) = 0;
    virtual void OnConnected(int result) = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnOperationStarted() = 0;
    virtual void OnOperationFinished(int result) = 0;
};

// The partition control of the manager page (the instrument's partitions and sounds).
class IPartitionControl
{
  public:
    virtual ~IPartitionControl() = default;
    virtual bool HasSelection() const = 0;
    virtual void SelectAll(bool select) = 0;
    virtual void Upload() = 0;
    virtual void Download() = 0;
    virtual void Delete() = 0;
    virtual void Format() = 0;
    // The erase command for its partition; non-zero when it was not issued.
    [[nodiscard]] virtual int Erase() = 0;
    // Re-reads its partition's state and file list.
    virtual void Reload() = 0;
    // A text for its status target.
    virtual void ReportStatus(const wxString& text) = 0;
    // Whether its partition has deleted space to clean ("Clean Deleted Space").
    virtual bool GetCleanFlag() const { return false; }
    virtual bool IsOrganizeMode() const { return false; }
};

// Posted (a command event that travels up to the main window) whenever the partition control's
// active list or the selection in it changes; the main window updates the "Manager" menu.
wxDECLARE_EVENT(wxEVT_PARTITION_CONTROL_CHANGED, wxCommandEvent);

class IManagerPage : public IViewPage
{
  public:
    // The connected instrument's manager and the progress listener for the page's operations; both
    // null when the manager goes away. The page builds its partition controls on them.
    virtual void SetManager(Ostrel::USBManager::CManager*, Ostrel::USBManager::IProgress*) {}
    // The first partition control; null while none exists (no instrument connected).
    virtual IPartitionControl* GetPartitionControl() = 0;
    virtual void EnableTools(bool enable) = 0;
    virtual void DeleteControls() = 0;
    virtual void OnOperationFinished(int result) = 0;
    virtual void SetOrganizeMode(bool organize) = 0;
};

// The keyboard model shared by the top panels: key marks of the zones, the focus key, pressed keys.
class IKeyboardModel
{
  public:
    virtual ~IKeyboardModel() = default;
    virtual void ClearKeyMarks() = 0;
    // The bracketed range of the instrument's keys; false (no change) outside the displayed keys.
    virtual bool SetRange(int lowest, int highest) = 0;
    virtual void SetKeyMark(int key, int zoneID, bool enabled) = 0;
    virtual void SetFocusKey(int key) = 0;
    virtual void RebuildKeyStyles() = 0;
    virtual void RefreshPanels() = 0;
    // The next zone key, or with `neighbour` simply the neighbouring key.
    virtual void SelectPreviousKey(bool neighbour) = 0;
    virtual void SelectNextKey(bool neighbour) = 0;
    virtual void SetKeyPressed(int key, bool pressed) = 0;
    virtual void SetAllKeysPressed(bool pressed) = 0;
};

// A note event of the connected instrument.
struct SInstrumentNote
{
    enum EKind
    {
        NoteOn = 0,
        NoteOff = 1,
        PortClosed = 2,
        EnableAcknowledged = 3,
        TimeOut = 4,
    };
    int kind = NoteOn;
    int note = 0; // MIDI note number
};
