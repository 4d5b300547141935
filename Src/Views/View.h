#pragma once

#include "Model/ProjectDoc.h"
#include "Views/PlayCursorRelay.h"
#include "Views/PnlCustomBase.h"
#include "Views/ViewPages.h"

#include <wx/timer.h>

#include <memory>

class CGlobalProgress;
class CManagerEncodeLink;
class CPnlAudioDialog;
class CProjectCommands;
class CStrokePlayer;
class CStrokeProxy;
struct STopPanelState;
class wxBookCtrlEvent;
class wxNotebook;
class wxPnlKeyboardEvent;
namespace Ostrel::Audio
{
class CStreamDuplex;
}
namespace Ostrel::Protocol::MIDIX
{
class CMIDIXEvent;
}

// The panel above the progress strip: the notebook of editor pages, the focus panel that holds the
// keyboard focus when nothing else should, and the commands that the main window forwards to the
// pages. As the document's synchronisation handler it hears every change and passes it on, keeping
// the keyboard marks and the playback of the focused sample (or the import page's file) in line with
// the focus. GUI thread only; the player's audio callback runs on the audio thread and publishes only
// atomics (the play cursor reaches the graph through a timer on the GUI thread).
class CView : public CPnlCustomBase, public CProjectDoc::CSynchronizationHandler
{
  public:
    // Notebook indices of the pages that stay in the notebook.
    enum EPage
    {
        PageImport = 0,
        PageLoop = 1,
        PageStart = 2,
        PageAltStart = 3,
        PageMap = 4,
        PageStyle = 5,
        PageManager = 6,
        KeptPageCount = 7,
        // Page objects taken out of the notebook at creation.
        PageStroke = 7,
        PageEncode = 8,
        PageObjectCount = 9,
    };
    // What playback plays.
    enum EPlayMode
    {
        PlayFileSelection = 0,
        PlayFile = 1,
        PlayFocusedSample = 2,
    };
    // Commands of the stroke and keyboard context menus. The toolkit takes menu ids only below
    // 0x7FFF, so they keep their last digits under 25,000 (the ids never leave the program).
    enum EMenuCommand
    {
        MenuStrokeDisable = 25454,
        MenuStrokeEnable = 25455,
        MenuKeyEnable = 25456,
        MenuKeyDisable = 25457,
        MenuStrokeSolo = 25458,
        MenuStrokeEnableAll = 25459,
        MenuKeyDeassign = 25460,
    };
    static constexpr int AudioDialogId = 10030;
    static constexpr float DefaultOutputLevel = 0.8f;
    // How often the play cursor is handed from the audio thread to the graph.
    static constexpr int CursorIntervalMs = 30;

    CView() = default;
    ~CView() override;

    [[nodiscard]] bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                              long style) override;

    // The main window's stream member; the audio dialog may replace the stream through it.
    void SetStreamRef(std::unique_ptr<Ostrel::Audio::CStreamDuplex>* stream) { m_streamRef = stream; }
    // Passed on to the encode page.
    void SetProjectCommands(CProjectCommands* commands);
    // Kept, and passed on to the import, encode and wave pages.
    void SetProgress(CGlobalProgress* progress);
    void UpdateTopPanels();
    void SetInstrumentSize(const wxString& text);
    void TakeFocus();

    // Keyboard commands of the main window.
    void OnArrowUp(bool ctrl, bool shift);
    void OnArrowDown(bool ctrl, bool shift);
    void OnArrowLeft(bool ctrl, bool shift);
    void OnArrowRight(bool ctrl, bool shift);
    void TogglePlay();
    void Play(bool noLoop);
    void Stop();
    void SelectAll();
    void OnAudioSettings();
    void GenerateAndDownload(bool force);
    void GenerateOnly(bool force);
    void ImportFiles();
    void ImportFolder();

    // The instrument side (the main window's listener operations).
    // The manager of the connection for the manager page and the encode page; null drops it.
    void SetManager(Ostrel::USBManager::CManager* manager, Ostrel::USBManager::IProgress* progress);
    void OnConnected(int result);
    void OnDisconnected();
    void OnOperationStarted();
    void OnOperationFinished(int result);
    // The "Manager" menu, on the manager page's partition control; nothing while it has none.
    IPartitionControl* GetPartitionCtrl() const;
    void Upload();
    void Download();
    void DeleteSelection();
    void Format();
    void Clean();
    // Re-reads the partition (the "Refresh" menu item; wxWindow::Refresh keeps its meaning).
    void RefreshPartition();
    void SetOrganize(bool organize);
    // A note played on the connected instrument.
    void OnNoteEvent(const SInstrumentNote& note);

    // The events of the keyboard, the stroke strips and the map zones.
    void OnKeyboardKey(int key, int zoneID);
    void OnKeyboardContext(int key);
    void OnStrokeView(int layer, bool isContext);
    void OnMapZone(int zoneID, int layer, bool isContext);

    // The import page's media folder ("MediaFilesDir").
    wxString GetMediaFolder() const;
    // "WorkingDir", else the user's Documents folder; created when missing.
    wxString GetWorkingFolder() const;
    void ReloadPages();
    void ResetPages();
    void ShowFirstPage();
    int GetCurrentPage() const { return m_currentPage; }
    float GetOutputLevel() const { return m_outputLevel; }
    int GetPlayMode() const { return m_playMode; }
    CStrokePlayer* GetPlayer() const { return m_player.get(); }
    CStrokeProxy* GetPlayProxy() const { return m_playProxy.get(); }
    CStrokeProxy* GetWaveProxy() const { return m_waveProxy.get(); }
    STopPanelState* GetTopPanelState() const { return m_topPanelState.get(); }
    wxNotebook* GetNotebook() const { return m_notebook; }
    CPlayCursorRelay& GetPlayCursor() { return m_cursor; }
    int GetMenuStroke() const { return m_menuStroke; }
    int GetMenuKey() const { return m_menuKey; }
    // The keyboard model shared by the top panels (null until one is given).
    void SetKeyboard(std::unique_ptr<IKeyboardModel> keyboard);
    IKeyboardModel* GetKeyboard() const { return m_keyboard.get(); }
    // Puts another object in a page's place (one of EPage); it receives the page's calls from then on.
    void SetPageObject(int page, wxWindow* object);
    // The page's own panel (one of EPage). Only the import page is built with the view; every other
    // page is built when it is first shown or addressed (a command, the instrument side, this call),
    // and then receives what the pages built with the view received: the shared state, the progress
    // panel, the project commands, the manager, the focused stroke and the project's structure.
    wxWindow* GetPageObject(int page);

    void Synchronize(int reason) override;

  private:
    struct SPage
    {
        wxWindow* panel = nullptr;  // the notebook page
        wxWindow* object = nullptr; // the page's own panel inside it
    };

    void CreateControls(wxWindow* parent);
    void RemoveHiddenPages();
    void RegisterSharedState();
    // Hands a page built after the view what the view handed the pages before.
    void AdoptPage(int page);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnLevel(wxCommandEvent& event);
    // A click on the keyboard: a key to focus, or (right button) its context menu.
    void OnKeyboardEvent(wxPnlKeyboardEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    void OnCursorTimer(wxTimerEvent& event);
    void OnInstrumentNote(Ostrel::Protocol::MIDIX::CMIDIXEvent& event);

    // Pages by kind (null when the page object does not implement it).
    IImportPage* ImportPage() const;
    IWavePage* WavePage(int page) const;
    IViewPage* Page(int page) const;
    bool IsImportActive() const;

    // Synchronisation steps.
    void UpdateKeyMarks();
    void UpdateCursorGraph();
    void UpdatePlayback(int reason);
    bool IsFocusedSamplePlayable() const;
    // Transposition in cents and gain of the focused map, key and map stroke (0 and 1 without them).
    void GetFocusedTransposeAndGain(double& cents, double& gain) const;
    // Aborts the stream and deletes the player without a fade.
    void StopAtOnce();
    // A new player on the frame's stream; false (and no player) when the stream does not start.
    [[nodiscard]] bool StartPlayer(double cents, double gain);
    Ostrel::Audio::CStreamDuplex* Stream() const;
    void SetStatus(const wxString& text);
    // The zone ranges and colours of the focused map after a zone was switched.
    void RecolourMap();
    // "Deassign" of the keyboard context menu: removes the zone at the menu key.
    void Deassign();

    std::unique_ptr<IKeyboardModel> m_keyboard;
    std::unique_ptr<STopPanelState> m_topPanelState;
    wxNotebook* m_notebook = nullptr;
    wxWindow* m_focusPanel = nullptr;
    // Kept pages by EPage, then the two taken out of the notebook (they still receive the calls).
    SPage m_pages[PageObjectCount];
    int m_menuStroke = -1;
    int m_menuKey = -1;
    std::unique_ptr<CStrokeProxy> m_waveProxy;
    std::unique_ptr<CStrokeProxy> m_playProxy;
    std::unique_ptr<CStrokePlayer> m_player;
    CPlayCursorRelay m_cursor;
    wxTimer m_cursorTimer;
    int m_playMode = PlayFocusedSample;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    CPnlAudioDialog* m_audioDialog = nullptr; // owned while open
    std::unique_ptr<Ostrel::Audio::CStreamDuplex>* m_streamRef = nullptr;
    CProjectCommands* m_projectCommands = nullptr;
    CGlobalProgress* m_progress = nullptr;
    // The encode page's way to the manager of the connection.
    std::unique_ptr<CManagerEncodeLink> m_encodeLink;
    // The manager of the connection and its progress listener, for a manager page built later.
    Ostrel::USBManager::CManager* m_manager = nullptr;
    Ostrel::USBManager::IProgress* m_managerProgress = nullptr;
    bool m_isBuildingPage = false;
    // Kept pages shown since the view was made (the import page is shown with the window).
    bool m_isShownBefore[KeptPageCount] = {true};
    // Linear playback level.
    float m_outputLevel = 0.8f;
    int m_currentPage = 0;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CView);
    wxDECLARE_EVENT_TABLE();
};
