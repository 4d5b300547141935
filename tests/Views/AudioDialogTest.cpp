// The audio device dialog over a device list of the test's own (probing a real device's formats
// opens all of its channels), alone and through the main view's "Audio..." command.
#include "Views/AudioDialog.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "Audio/AudioStream.h"
#include "Model/ProjectDoc.h"
#include "Views/AlsaCapture.h"
#include "Views/View.h"
#include "Views/ViewFakes.h"
#include "Views/Widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/fileconf.h>
#include <wx/modalhook.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <functional>

namespace
{
using ViewFakes::CDeviceSource;

// The defaults describe a device with 16-bit samples and the needed rate. A device's index is its
// place in the list, which is why unusable entries matter: they shift the indices of those after
// them.
CDeviceSource::SEntry Device(const char* name, const char* api, int channels, bool is16Bit = true, bool hasRate = true)
{
    return {{name, api, channels}, is16Bit, hasRate};
}

// Runs a function on each modal dialog instead of showing it; its result ends the dialog.
class CModalDriver : public wxModalDialogHook
{
  public:
    // The hook is active for exactly the lifetime of this object, so a test creates it before
    // sending the command that opens the dialog. A result other than wxID_NONE from Enter makes
    // wxWidgets skip showing the dialog and return that result from ShowModal.
    explicit CModalDriver(std::function<int(wxDialog*)> run) : m_run(std::move(run)) { Register(); }
    ~CModalDriver() override { Unregister(); }
    int m_count = 0;

  protected:
    int Enter(wxDialog* dialog) override
    {
        ++m_count;
        return m_run(dialog);
    }
    void Exit(wxDialog*) override {}

  private:
    std::function<int(wxDialog*)> m_run;
};

// SetValue moves the thumb without sending an event, so the scroll event a user's drag would cause
// is sent by hand. ProcessEvent runs the handlers before it returns, and the test can check the
// result straight away.
void MoveSlider(CPnlAudioDialog& dialog, int value)
{
    dialog.GetSlider()->SetValue(value);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, dialog.GetSlider()->GetId(), value, wxHORIZONTAL);
    event.SetEventObject(dialog.GetSlider());
    dialog.GetSlider()->GetEventHandler()->ProcessEvent(event);
}

// Starts the application for each test and puts two things of its own in place: the list of
// devices and the pointer in which the view keeps its stream. Both are members of the fixture and
// live until TearDown has finished with the view.
class AudioDialogTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The settings must be gone before the application starts, or values stored by an earlier
        // test would be read back here.
        RemoveConfigFile();
        ASSERT_TRUE(StartApp());
        m_view = Frame()->GetView();
        m_view->SetStreamRef(&m_stream);
        SetAudioDeviceSource(&m_source);
        // Two entries are usable, 0 and 4. The others each fail one condition: one channel at 1,
        // another host API at 2, no suitable rate at 3 and no 16-bit format at 5.
        m_source.devices = {Device("Speakers", "ALSA", 2),   Device("Mono", "ALSA", 1),
                            Device("HDMI", "OSS", 2),        Device("No 44.1k", "ALSA", 2, true, false),
                            Device("Headphones", "ALSA", 8), Device("8-bit only", "ALSA", 2, false, true)};
    }
    void TearDown() override
    {
        // Detached first, since the source is a member that is destroyed soon after. The checks
        // that follow matter because TearDown also runs when SetUp failed, possibly with no
        // document or frame.
        SetAudioDeviceSource(nullptr);
        if (CProjectDoc::Get())
            CProjectDoc::Get()->ClearModified();
        if (Frame())
            QuitApp();
        else
            wxGetApp().OnExit();
    }
    std::unique_ptr<CPnlAudioDialog> MakeDialog()
    {
        return std::make_unique<CPnlAudioDialog>(m_view, CView::AudioDialogId, "Select Audio Device", wxDefaultPosition,
                                                 wxDefaultSize,
                                                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    }
    std::vector<wxString> Entries(const CPnlAudioDialog& dialog)
    {
        std::vector<wxString> entries;
        for (unsigned i = 0; i < dialog.GetDeviceList()->GetCount(); ++i)
            entries.push_back(dialog.GetDeviceList()->GetString(i));
        return entries;
    }
    // Turns a row of the list into a device index. The two differ as soon as an entry is left out:
    // row 1 is device 4 in the default list.
    int DeviceOf(const CPnlAudioDialog& dialog, unsigned entry)
    {
        return static_cast<CAudioDevice*>(dialog.GetDeviceList()->GetClientObject(entry))->GetDevice();
    }

    CView* m_view = nullptr;
    CDeviceSource m_source;
    std::unique_ptr<Ostrel::Audio::CStreamDuplex> m_stream;
};
} // namespace

TEST_F(AudioDialogTest, ListsTheStereoSixteenBitDevicesOfTheDefaultHostApi)
{
    auto dialog = MakeDialog();
    EXPECT_EQ((std::vector<wxString>{"Speakers (ALSA)", "Headphones (ALSA)"}), Entries(*dialog));
    EXPECT_EQ(0, DeviceOf(*dialog, 0));
    EXPECT_EQ(4, DeviceOf(*dialog, 1));
    EXPECT_EQ("Audio Settings", dialog->GetTitle());
    EXPECT_EQ(CView::AudioDialogId, dialog->GetId());

    // The first entry is chosen: 16-bit stereo at 44,100 Hz, no input, buffer left to PortAudio.
    const Ostrel::Audio::CStreamDuplexSpec* streamSpec = dialog->GetSpec();
    ASSERT_NE(nullptr, streamSpec);
    EXPECT_EQ(0, streamSpec->m_output.device);
    EXPECT_EQ(2, streamSpec->m_output.channels);
    EXPECT_EQ(8u, streamSpec->m_output.sampleFormat);
    EXPECT_EQ(-1, streamSpec->m_input.device);
    EXPECT_EQ(44100.0, streamSpec->m_sampleRate);
    EXPECT_EQ(0, streamSpec->m_bufferFrames);

    dialog->GetDeviceList()->SetSelection(1);
    wxCommandEvent select(wxEVT_COMBOBOX, dialog->GetDeviceList()->GetId());
    select.SetEventObject(dialog->GetDeviceList());
    // SetSelection changes the row without an event, so the dialog learns of the choice through
    // this one and updates its settings.
    dialog->GetDeviceList()->GetEventHandler()->ProcessEvent(select);
    EXPECT_EQ(4, dialog->GetSpec()->m_output.device);
}

TEST_F(AudioDialogTest, WithoutUsableDeviceShowsNoDeviceAndStoresNothing)
{
    // Three ways to end up without a device: too few channels, the wrong host API, and an empty
    // list. All give the same single row, whose device index is -1.
    const std::vector<std::vector<CDeviceSource::SEntry>> machines = {
        {Device("Mono", "ALSA", 1), Device("Mono 2", "ALSA", 1)},
        {Device("HDMI", "OSS", 2)},
        {},
    };
    for (const auto& devices : machines)
    {
        SCOPED_TRACE(devices.size());
        m_source.devices = devices;
        auto dialog = MakeDialog();
        EXPECT_EQ((std::vector<wxString>{"<No Device>"}), Entries(*dialog));
        EXPECT_EQ(-1, DeviceOf(*dialog, 0));
        EXPECT_EQ(-1, dialog->GetSpec()->m_output.device);
        EXPECT_EQ(nullptr, dialog->CreateStream());
        EXPECT_EQ("", ReadSetting("/Audio/Out/OutCnt")) << "the settings keep their old value";
    }
}

TEST_F(AudioDialogTest, StoredDeviceIsSelectedWhenStillListed)
{
    const struct
    {
        // A device index, not a row. Device 3 is in the source but unusable, so it falls back to
        // the first row just as -1 does; both count as a change, while 0 selects the same row
        // without one.
        int stored;
        const char* selected;
        bool isChanged;
    } cases[] = {{4, "Headphones (ALSA)", false},
                 {0, "Speakers (ALSA)", false},
                 {3, "Speakers (ALSA)", true},
                 {-1, "Speakers (ALSA)", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        m_source.stored = c.stored;
        auto dialog = MakeDialog();
        EXPECT_EQ(c.selected, dialog->GetDeviceList()->GetStringSelection());
        EXPECT_EQ(c.isChanged, dialog->HasDeviceChanged());
    }
}

TEST_F(AudioDialogTest, SliderSendsEveryLevelToTheViewAtOnce)
{
    auto dialog = MakeDialog();
    EXPECT_DOUBLE_EQ(0.75, dialog->GetLevel());
    // Setting the level from code updates the slider, the text and the view together, as a drag
    // does.
    dialog->SetLevel(0.8);
    EXPECT_EQ(80, dialog->GetSlider()->GetValue());
    EXPECT_EQ("80", dialog->GetLevelText()->GetLabel());
    EXPECT_FLOAT_EQ(0.8f, m_view->GetOutputLevel());
    // Goes through all 101 steps because a conversion that truncates fails at a few of them: 29 /
    // 100.0 * 100 comes out just below 29.
    for (int value = 0; value <= 100; ++value)
    {
        SCOPED_TRACE(value);
        MoveSlider(*dialog, value);
        ASSERT_EQ(wxString::Format("%d", value), dialog->GetLevelText()->GetLabel());
        ASSERT_FLOAT_EQ(value / 100.0f, m_view->GetOutputLevel());
        ASSERT_DOUBLE_EQ(value / 100.0, dialog->GetLevel());
    }
}

TEST_F(AudioDialogTest, OkWithoutDeviceChangeKeepsTheStreamAndTheSettings)
{
    m_source.stored = 4;
    // A stream for device -1, there to be recognised: the test compares its address before and
    // after, so a replaced stream is noticed.
    m_stream = std::make_unique<Ostrel::Audio::CStreamDuplex>(AlsaCapture::OutputSpec(-1), nullptr, -1);
    const Ostrel::Audio::CStreamDuplex* before = m_stream.get();
    CModalDriver driver(
        [&](wxDialog* dialog)
        {
            auto* audio = dynamic_cast<CPnlAudioDialog*>(dialog);
            EXPECT_NE(nullptr, audio);
            // The hook sees whichever modal dialog opens, so another type is cancelled instead of
            // used. The casts give both returns the type int, which the lambda needs to deduce its
            // result.
            if (!audio)
                return static_cast<int>(wxID_CANCEL);
            EXPECT_EQ(80, audio->GetSlider()->GetValue()) << "the view's level";
            MoveSlider(*audio, 37);
            // The hook runs in place of showing the dialog, so it has to be shown here and given a
            // chance to paint before the screenshot.
            audio->Show();
            wxYield();
            SaveScreenshot(audio, "audio_dialog.png");
            audio->Hide();
            return static_cast<int>(wxID_OK);
        });
    SendMenu("ID_MENU_AUDIO_SETTINGS");
    EXPECT_EQ(1, driver.m_count);
    EXPECT_EQ(before, m_stream.get());
    // The level does not depend on the device: 37 reaches the view even though the stream and the
    // stored settings stay as they were.
    EXPECT_FLOAT_EQ(0.37f, m_view->GetOutputLevel());
    EXPECT_EQ("", ReadSetting("/Audio/Out/OutCnt"));
}

TEST_F(AudioDialogTest, OkWithAnotherDeviceOpensItsStreamAndStoresIt)
{
    const int device = AlsaCapture::FindDefaultOutput();
    ASSERT_GE(device, 0);
    // The list names the real ALSA "default" device at its PortAudio index; the others are unusable.
    m_source.devices.assign(static_cast<size_t>(device) + 1, Device("Mono", "ALSA", 1));
    // The entry must sit at PortAudio's own index, because the dialog passes on the index and a
    // real stream is opened with it. As the one usable entry it is selected without any action by
    // the driver.
    m_source.devices[device] = Device("default", "ALSA", 2);
    m_source.stored = -1;
    CModalDriver driver([](wxDialog*) { return static_cast<int>(wxID_OK); });
    SendMenu("ID_MENU_AUDIO_SETTINGS");
    ASSERT_NE(nullptr, m_stream);
    EXPECT_TRUE(m_stream->IsOpen());
    // Two bytes per sample, matching the 16-bit format. It is stored below as 8, the same number
    // the first test finds in the dialog's settings.
    EXPECT_EQ(2, m_stream->GetSampleSize(1));
    EXPECT_EQ("1", ReadSetting("/Audio/Out/OutCnt"));
    EXPECT_EQ("default", ReadSetting("/Audio/Out/Name_00"));
    EXPECT_EQ("ALSA", ReadSetting("/Audio/Out/API_00"));
    EXPECT_EQ("2", ReadSetting("/Audio/Out/Channels_00"));
    EXPECT_EQ("8", ReadSetting("/Audio/Out/Format_00"));
    EXPECT_TRUE(m_view->GetTopPanelState() != nullptr);
}

TEST_F(AudioDialogTest, CancelKeepsTheStream)
{
    m_stream = std::make_unique<Ostrel::Audio::CStreamDuplex>(AlsaCapture::OutputSpec(-1), nullptr, -1);
    const Ostrel::Audio::CStreamDuplex* before = m_stream.get();
    // Ends the dialog without touching it. Neither the stream nor the stored settings may change
    // on this path.
    CModalDriver driver([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    SendMenu("ID_MENU_AUDIO_SETTINGS");
    EXPECT_EQ(before, m_stream.get());
    EXPECT_EQ("", ReadSetting("/Audio/Out/OutCnt"));
}
