#pragma once

#include "Model/ProjectDoc.h"
#include "Views/PnlCustomBase.h"

#include <memory>

class CGlobalProgress;
class CProjectCommands;
class wxBookCtrlEvent;
class wxNotebook;
namespace Ostrel::Audio
{
class CStreamDuplex;
}

// The panel above the progress strip: the notebook of editor pages, the focus panel that holds the
// keyboard focus when nothing else should, and the commands that the main window forwards to the
// pages. As the document's synchronisation handler it hears every change and passes it on.
// GUI thread only.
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
    };

    CView() = default;
    ~CView() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // The main window's stream member; the audio dialog may replace the stream through it.
    void SetStreamRef(std::unique_ptr<Ostrel::Audio::CStreamDuplex>* stream) { m_streamRef = stream; }
    void SetProjectCommands(CProjectCommands* commands) { m_projectCommands = commands; }
    void SetProgress(CGlobalProgress* progress) { m_progress = progress; }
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

    // The import page's media folder ("MediaFilesDir").
    wxString GetMediaFolder() const;
    // "WorkingDir", else the user's Documents folder; created when missing.
    wxString GetWorkingFolder() const;
    void ReloadPages();
    void ResetPages();
    void ShowFirstPage();
    int GetCurrentPage() const { return m_currentPage; }
    float GetOutputLevel() const { return m_outputLevel; }

    void Synchronize(int reason) override;

private:
    struct SPage
    {
        wxWindow* panel = nullptr;  // the notebook page
        wxWindow* object = nullptr; // the page's own panel inside it
    };

    void CreateControls(wxWindow* parent);
    void RemoveHiddenPages();
    void OnPageChanged(wxBookCtrlEvent& event);

    wxNotebook* m_notebook = nullptr;
    wxWindow* m_focusPanel = nullptr;
    SPage m_pages[KeptPageCount];
    // Built but taken out of the notebook; they still receive the view's calls.
    wxWindow* m_strokePage = nullptr;
    wxWindow* m_encodePage = nullptr;
    std::unique_ptr<Ostrel::Audio::CStreamDuplex>* m_streamRef = nullptr;
    CProjectCommands* m_projectCommands = nullptr;
    CGlobalProgress* m_progress = nullptr;
    // Linear playback level.
    float m_outputLevel = 0.8f;
    wxString m_sizeText = "-- KB";
    int m_currentPage = 0;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CView);
    wxDECLARE_EVENT_TABLE();
};
