#pragma once

#include <wx/clntdata.h>
#include <wx/dialog.h>

#include <memory>

class wxComboBox;
class wxScrollEvent;
class wxSlider;
class wxStaticText;
namespace Ostrel::Audio
{
class CStreamDuplex;
class CStreamDuplexSpec;
} // namespace Ostrel::Audio

// A level change of the output level slider; GetInt() is the level in percent. Sent to the dialog's
// parent (the main view) while the slider moves.
wxDECLARE_EVENT(wxEVT_AUDIO_LEVEL, wxCommandEvent);

// The device of one entry of the device list; -1 for the "<No Device>" entry.
class CAudioDevice : public wxClientData
{
  public:
    explicit CAudioDevice(int device) : m_device(device) {}
    int GetDevice() const { return m_device; }

  private:
    int m_device;
};

// Lets the user choose the output device for playback and the output level. Lists the output
// devices of the default host API that play 16-bit stereo at 44,100 Hz (IAudioDeviceSource), builds
// the stream settings for the chosen one and, when the caller asks after OK, opens the stream
// and stores the settings. The level slider acts at once through wxEVT_AUDIO_LEVEL events.
// GUI thread only.
class CPnlAudioDialog : public wxDialog
{
  public:
    static constexpr double Rate = 44100.0;
    static constexpr int Channels = 2;

    // The title is the layout's; the caption argument is kept for the caller's symmetry with the
    // other dialogs. Fills the device list.
    CPnlAudioDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                    long style);
    ~CPnlAudioDialog() override;

    // Moves the slider to the level (0..1) and reports it as if the user had moved it.
    void SetLevel(double level);
    double GetLevel() const { return m_level; }
    // True when no settings exist or their output device is not the one current at opening.
    bool HasDeviceChanged() const;
    // Opens a stream for the chosen device; when it opens, stores them as the only
    // stored settings. Null when it cannot be opened (the stored settings stay).
    std::unique_ptr<Ostrel::Audio::CStreamDuplex> CreateStream() const;

    // The chosen settings; null before the list was filled.
    const Ostrel::Audio::CStreamDuplexSpec* GetSpec() const { return m_spec.get(); }
    wxComboBox* GetDeviceList() const { return m_devices; }
    wxSlider* GetSlider() const { return m_slider; }
    wxStaticText* GetLevelText() const { return m_levelText; }

  private:
    void CreateControls(wxWindow* parent);
    void FillDeviceList();
    bool IsUsable(int device, const wxString& hostApi) const;
    void SelectDevice(int device);
    void OnDeviceSelected(wxCommandEvent& event);
    void OnLevel(wxScrollEvent& event);
    void ReportLevel();

    wxComboBox* m_devices = nullptr;
    wxSlider* m_slider = nullptr;
    wxStaticText* m_levelText = nullptr;
    std::unique_ptr<Ostrel::Audio::CStreamDuplexSpec> m_spec;
    double m_level = 0.75;
    int m_currentDevice = -1;

    wxDECLARE_EVENT_TABLE();
};
