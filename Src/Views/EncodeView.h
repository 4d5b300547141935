#pragma once

#include "Encode/EncodeProgress.h"
#include "Views/EncodeInstrumentLink.h"
#include "Views/PnlCustomBase.h"
#include "Views/ViewPages.h"

#include <wx/arrstr.h>

#include <memory>

class CEncodeFileNames;
class CEncodeVO;
class CGlobalProgress;
class CProjectCommands;
class CProjectDoc;
class wxButton;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

// The encode page: runs an encode driver over the focused instrument and map, reports through the
// progress panel (gauge, status line, instrument size), its log and message boxes, and, when asked
// and an instrument is connected, sends the written files to the instrument's sample-library
// partition and selects the sent sound there. A single-stroke run also gets a bundle list that tells
// the instrument which single files belong together. The interface is locked while the driver runs;
// the progress panel yields, so the Cancel buttons and the manager's calls arrive during a run.
// GUI thread only.
class CEncodeView : public CPnlCustomBase, public IEncodePage
{
  public:
    enum EState
    {
        StateIdle = 0,
        StateGenerating = 1,
        StateDownloading = 2,
        StateSelecting = 3,
    };
    enum EMode
    {
        ModeSingleStroke = 0,
        ModeInstrumentFile = 1,
    };
    // What the header record tells the instrument about the editor that wrote the file.
    static constexpr int EditorVersion = 228;
    static constexpr int BuildNumber = 136;
    // Download flag: files of the same name on the instrument are replaced.
    static constexpr int DownloadFlags = 1;
    // Selecting a sound after its download needs this file-transfer version or a later one.
    static constexpr int MinSelectVersion = 4;

    CEncodeView();
    ~CEncodeView() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // The instrument manager's side (not owned); null while none is connected. Finds the index of the
    // partition named "Samp Lib" (0 when none is).
    void SetManager(IEncodeInstrumentLink* link) override;

    // The encode run into `folder`'s output names. `force` ignores the up-to-date test;
    // `fullDownload` sends every written file rather than the changed ones; `download` sends at all.
    void Generate(const wxString& folder, bool force, bool fullDownload, bool download, bool fourth) override;
    // False while a run or a download is under way; else locks the interface for a run.
    bool BeginGenerate();
    void EndGenerate();
    // Shows the size of the instrument file as the instrument size when it is up to date, else "-- KB".
    void UpdateSize();
    // Writes the bundle list; on failure the status line says so and the result is false.
    bool WriteBundleList(const wxString& path, const wxArrayString& list);
    // After a download: selects the one sent sound on the instrument when that is possible.
    void SelectOnInstrument(int result);

    int GetState() const { return m_state; }
    int GetMode() const { return m_mode; }
    // The files of the last run (with the bundle list when one was sent).
    const wxArrayString& GetWrittenFiles() const { return m_writtenFiles; }
    int GetSampLibPartition() const { return m_sampLibPartition; }

    // IEncodePage.
    void SetActive(bool) override {}
    void SetSharedState(IKeyboardModel*, STopPanelState*) override {}
    void SetProgress(CGlobalProgress* progress) override { m_progress = progress; }
    void ResetPage() override { UpdateSize(); }
    void Synchronize(int) override {}
    void SetProjectCommands(CProjectCommands* commands) override { m_commands = commands; }
    void OnConnected(int) override {}
    void OnDisconnected() override;
    void OnOperationStarted() override {}
    void OnOperationFinished(int result) override;

  private:
    // The coder's report: gauge, status line and instrument size on the progress panel, lines in the
    // log.
    class CReport : public IEncodeReport
    {
      public:
        explicit CReport(CEncodeView& view) : m_view(view) {}
        bool SetGauge(int percent) override;
        void SetLabel(const wxString& text) override;
        void SetInstrumentSize(const wxString& text) override;
        void AppendLog(const wxString& text) override;

      private:
        CEncodeView& m_view;
    };

    void CreateControls(wxWindow* parent);
    void BindEvents();
    void OnEncodeAll(wxCommandEvent& event);
    void OnEncode(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    // The driver of the selected mode; false when no mode the page knows is selected.
    bool CreateDriver(const CEncodeFileNames& names, CProjectDoc& document, int instrumentID, int mapIndex);
    // Reports the driver's result; false when the run ends there.
    bool ReportResult(int result, int failedStrokeID, const CEncodeFileNames& names, wxArrayString& written);
    // Sends what was written, or says why not, and ends the run unless a download started.
    void Deliver(const CEncodeFileNames& names, bool fullDownload, bool download, wxArrayString& written);
    // A result of the view in the status line, kept in the log as well.
    void SetStatus(const wxString& text);
    void ShowError(const wxString& text, const wxString& caption);
    void EnableButtons(bool idle);

    wxRadioButton* m_modeKeep = nullptr;
    wxRadioButton* m_modeSingle = nullptr;
    wxRadioButton* m_modeBundle = nullptr;
    wxButton* m_encodeAllButton = nullptr;
    wxButton* m_encodeButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    wxStaticText* m_header = nullptr;
    wxTextCtrl* m_log = nullptr;

    int m_state = StateIdle;
    int m_sampLibPartition = 0;
    IEncodeInstrumentLink* m_link = nullptr;
    CGlobalProgress* m_progress = nullptr;
    CProjectCommands* m_commands = nullptr;
    bool m_isCancelRequested = false;
    std::unique_ptr<CEncodeVO> m_driver;
    wxString m_failureDetail; // the last run's failing file and why, shown with its failure
    wxArrayString m_writtenFiles;
    int m_mode = ModeInstrumentFile;
    CReport m_report{*this};

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CEncodeView);
};
