// The main view in the running program: notebook pages, synchronisation, playback on a real stream
// (ALSA's file plug-in, installed before PortAudio starts) and on a stream that does not start, the
// keyboard shortcuts, the instrument's notes and the manager commands.
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "Audio/AudioStream.h"
#include "Model/AppConstants.h"
#include "Model/AudioFile.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/AlsaCapture.h"
#include "Views/AudioDialog.h"
#include "Views/StrokePlayer.h"
#include "Views/TopPanelState.h"
#include "Views/View.h"
#include "Views/ViewFakes.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/xrc/xmlres.h>

#include <cmath>

namespace
{
class CAlsaEnvironment : public testing::Environment
{
public:
    void SetUp() override { AlsaCapture::Install(); }
};
[[maybe_unused]] const auto* g_environment = testing::AddGlobalTestEnvironment(new CAlsaEnvironment);

std::vector<int16_t> Sine(int frames, double frequency, int rate)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * frequency * i / rate));
    return samples;
}

class ViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        wxRemoveFile(ConfigFilePath());
        ASSERT_TRUE(StartApp());
        m_view = Frame()->GetView();
        ASSERT_NE(nullptr, m_view);
        // The main window makes these once it can; the tests need them either way.
        if (!CStrokeCache::Get())
            CStrokeCache::Create();
        if (!CFocus::Get())
        {
            CFocus::Create(CProjectDoc::Get(), m_view);
            CFocus::Get()->SelectInstrument(0, false);
        }
        m_view->SetStreamRef(&m_stream);
    }
    void TearDown() override
    {
        if (Frame())
            QuitApp();
        else
            wxGetApp().OnExit();
        if (CFocus::Get())
            CFocus::Destroy();
        if (CStrokeCache::Get())
            CStrokeCache::Destroy();
    }

    // A real 16-bit stereo stream on ALSA's default device (played into a file).
    void UseRealStream()
    {
        const int device = AlsaCapture::FindDefaultOutput();
        ASSERT_GE(device, 0);
        m_stream = Ostrel::Audio::CreateDuplexStream(AlsaCapture::OutputSpec(device), -1);
        ASSERT_NE(nullptr, m_stream);
    }
    // A stream that never opened: its start fails.
    void UseClosedStream()
    {
        m_stream = std::make_unique<Ostrel::Audio::CStreamDuplex>(AlsaCapture::OutputSpec(-1), nullptr, -1);
    }

    // Adds a stroke over a new WAV file of `seconds` on the key; returns its zone id after the update.
    int AddSample(int key, double seconds, double frequency = 440.0)
    {
        const std::string path = m_dir / ("sample" + std::to_string(key) + ".wav");
        const int frames = static_cast<int>(44100 * seconds);
        ViewFakes::WriteWav(path, Sine(frames, frequency, 44100), 44100);
        CProjectDoc* doc = CProjectDoc::Get();
        const int fileID = doc->AddAudioFile(CAudioFile(path), true);
        EXPECT_EQ(0, doc->AddStroke(fileID, 0.5f, key, 0, 0, frames, -1, -1, -1, -1, true, 0, false));
        doc->UpdateStructure();
        return CFocus::Get()->GetMap()->FindZone(key)->m_zoneID;
    }
    void FocusSample(int key, int zoneID)
    {
        CFocus* focus = CFocus::Get();
        focus->SetKey(key, false);
        focus->SelectZone(zoneID, true);
    }
    void SelectPage(int page)
    {
        m_view->GetNotebook()->SetSelection(page);
        Pump(20);
        ASSERT_EQ(page, m_view->GetCurrentPage());
    }
    bool IsMenuItemEnabled(const wxString& menu, const wxString& label)
    {
        wxMenuBar* bar = Frame()->GetMenuBar();
        wxMenu* items = bar->GetMenu(bar->FindMenu(menu));
        for (wxMenuItem* item : items->GetMenuItems())
            if (wxMenuItem::GetLabelText(item->GetItemLabel()) == label)
                return item->IsEnabled();
        ADD_FAILURE() << "no menu item " << label;
        return false;
    }
    void PressKey(int key, bool ctrl, bool shift)
    {
        wxWindow* target = wxWindow::FindWindowById(XRCID("ID_DUMMY_FOCUS_PANEL"), Frame());
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.m_controlDown = ctrl;
        event.m_shiftDown = shift;
        event.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(event);
    }
    void SendLevel(int percent)
    {
        wxCommandEvent event(wxEVT_AUDIO_LEVEL);
        event.SetInt(percent);
        m_view->GetEventHandler()->ProcessEvent(event);
    }
    void Screenshot(wxWindow* window, const std::string& name)
    {
        window->Update();
        const wxSize size = window->GetSize();
        wxBitmap bitmap(size);
        wxMemoryDC memory(bitmap);
        wxWindowDC source(window);
        memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
        memory.SelectObject(wxNullBitmap);
        bitmap.SaveFile(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/" + name, wxBITMAP_TYPE_PNG);
    }

    CTempDir m_dir;
    CView* m_view = nullptr;
    // Outlives the main window, whose view points at it.
    std::unique_ptr<Ostrel::Audio::CStreamDuplex> m_stream;
};

wxString ReadSetting(const wxString& key)
{
    wxFileConfig config("Velloria", "Tessary", ConfigFilePath(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    wxString value;
    config.Read(key, &value);
    return value;
}
} // namespace

TEST_F(ViewTest, NotebookShowsSevenPagesInOrderAndKeepsTheRemovedOnes)
{
    wxNotebook* notebook = m_view->GetNotebook();
    ASSERT_NE(nullptr, notebook);
    const char* titles[] = {"Audio File/Assign", "Sample Loop/Stop", "Sample Start", "Sample Alt Start",
                            "Instrument",        "Samp Preset",      "Manager"};
    ASSERT_EQ(std::size(titles), notebook->GetPageCount());
    for (size_t i = 0; i < std::size(titles); ++i)
        EXPECT_EQ(titles[i], notebook->GetPageText(i)) << i;
    // The sample and encode pages live on outside the notebook.
    for (const char* name : {"ID_PANEL_WAVEVIEW_STROKE", "ID_PANEL_ENCODE_VIEW", "ID_PANEL_STROKE", "ID_PANEL_ENCODE"})
        EXPECT_NE(nullptr, wxWindow::FindWindowById(XRCID(name), m_view)) << name;
    Screenshot(Frame(), "view.png");
}

TEST_F(ViewTest, SelectAllIsEnabledOnlyOnTheFirstAndManagerPages)
{
    for (int page : {1, 2, 3, 4, 5, 6, 0, 6, 3})
    {
        SCOPED_TRACE(page);
        SelectPage(page);
        EXPECT_EQ(page == 0 || page == 6, IsMenuItemEnabled("Edit", "Select All"));
    }
}

TEST_F(ViewTest, PageChangeTellsThePagesWhichIsActive)
{
    auto* style = new ViewFakes::CPage(m_view);
    m_view->SetPageObject(CView::PageStyle, style);
    EXPECT_EQ(m_view->GetTopPanelState(), style->sharedState);
    SelectPage(5);
    EXPECT_TRUE(style->isActive);
    ASSERT_FALSE(style->reasons.empty());
    EXPECT_EQ(0, style->reasons.back()) << "a page change is a focus change";
    SelectPage(4);
    EXPECT_FALSE(style->isActive);
}

TEST_F(ViewTest, CtrlAOnTheManagerPageWithoutAnInstrumentDoesNothing)
{
    SelectPage(6);
    SendMenu("ID_SELECT_ALL");
    auto* manager = new ViewFakes::CManagerPage(m_view);
    m_view->SetPageObject(CView::PageManager, manager);
    SendMenu("ID_SELECT_ALL");
    m_view->Upload();
    m_view->Download();
    m_view->DeleteSelection();
    m_view->Format();
    m_view->Clean();
    m_view->RefreshPartition();
    EXPECT_EQ(nullptr, m_view->GetPartitionCtrl());

    // Once a partition control exists the commands reach it.
    ViewFakes::CPartitionControl control;
    control.eraseResult = 3;
    manager->control = &control;
    SendMenu("ID_SELECT_ALL");
    m_view->Upload();
    control.hasSelection = true;
    m_view->Upload();
    m_view->Clean();
    m_view->RefreshPartition();
    m_view->SetOrganize(true);
    const std::vector<std::string> expected = {"SelectAll(true)", "Upload", "Erase",
                                               "Status: Unable to issue erase command.", "Reload"};
    EXPECT_EQ(expected, control.calls);
    EXPECT_EQ(std::vector<bool>{true}, manager->organizeModes);
}

TEST_F(ViewTest, LevelStartsAtDefaultAndIsStoredOnClose)
{
    EXPECT_FLOAT_EQ(0.8f, m_view->GetOutputLevel());
    EXPECT_FLOAT_EQ(0.8f, m_view->GetTopPanelState()->level);
    SendLevel(37);
    EXPECT_FLOAT_EQ(0.37f, m_view->GetOutputLevel());
    EXPECT_FLOAT_EQ(0.37f, m_view->GetTopPanelState()->level);
    QuitApp();
    EXPECT_EQ("0.37", ReadSetting("AudioLevel"));
}

TEST_F(ViewTest, WithoutStreamPlayDoesNothing)
{
    const int zone = AddSample(60, 0.5);
    FocusSample(60, zone);
    m_stream.reset();
    m_view->UpdateTopPanels();
    EXPECT_FALSE(m_view->GetTopPanelState()->audioReady);
    m_view->Play(false);
    EXPECT_EQ(nullptr, m_view->GetPlayer());
}

TEST_F(ViewTest, StreamThatDoesNotStartLeavesNoPlayerAndStopReturns)
{
    UseClosedStream();
    const int zone = AddSample(60, 0.5);
    FocusSample(60, zone);
    ASSERT_NE(nullptr, m_view->GetPlayProxy());
    m_view->Play(false);
    EXPECT_EQ(nullptr, m_view->GetPlayer());
    EXPECT_EQ("Unable to start audio playback.", StatusText());
    m_view->Stop();
    m_view->TogglePlay();
    EXPECT_EQ(nullptr, m_view->GetPlayer());
}

TEST_F(ViewTest, SpacePlaysTheFocusedSampleAndStops)
{
    UseRealStream();
    const int zone = AddSample(60, 20.0);
    FocusSample(60, zone);
    EXPECT_EQ(CView::PlayFocusedSample, m_view->GetPlayMode());
    SelectPage(1);
    PressKey(WXK_SPACE, false, false);
    ASSERT_NE(nullptr, m_view->GetPlayer());
    EXPECT_EQ("Playing focused sample...", StatusText());
    EXPECT_EQ(0, m_view->GetPlayProxy()->GetIgnoreLoop()) << "the loop plays on the wave pages";
    Pump(100);
    EXPECT_GT(m_view->GetPlayProxy()->GetPosition(), 0);
    PressKey(WXK_SPACE, false, false);
    EXPECT_EQ(nullptr, m_view->GetPlayer());
    EXPECT_EQ("", StatusText());
    // Play without loop.
    m_view->Play(true);
    ASSERT_NE(nullptr, m_view->GetPlayer());
    EXPECT_EQ(1, m_view->GetPlayProxy()->GetIgnoreLoop());
    m_view->Stop();
    EXPECT_EQ(nullptr, m_view->GetPlayer());
}

TEST_F(ViewTest, MovingTheFocusContinuesPlaybackWithTheNewSampleFromTheSamePosition)
{
    UseRealStream();
    const int zone60 = AddSample(60, 20.0);
    const int zone62 = AddSample(62, 20.0, 550.0);
    zone60 = CFocus::Get()->GetMap()->FindZone(60)->m_zoneID;
    FocusSample(60, zone60);
    SelectPage(2);
    m_view->Play(false);
    ASSERT_NE(nullptr, m_view->GetPlayer());
    Pump(100);
    const int before = m_view->GetPlayProxy()->GetPosition();
    ASSERT_GT(before, 0);
    FocusSample(62, zone62);
    ASSERT_NE(nullptr, m_view->GetPlayer()) << "playback goes on";
    EXPECT_EQ(CFocus::Get()->GetStroke()->m_globalID, m_view->GetPlayProxy()->GetGlobalID());
    EXPECT_GE(m_view->GetPlayProxy()->GetPosition(), before);
    EXPECT_EQ(m_view->GetWaveProxy()->GetGlobalID(), m_view->GetPlayProxy()->GetGlobalID());
    m_view->Stop();
}
