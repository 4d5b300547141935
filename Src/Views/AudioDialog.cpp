/*
 * Runs the audio settings dialog: it loads the layout, fills the device list from the current
 * device source and keeps stream settings for the selected entry. Each selection replaces those
 * settings as a whole, and nothing is opened or stored until CreateStream is called. The level
 * takes its own path: slider moves and SetLevel both end in ReportLevel, which updates the text
 * and the stored level and notifies the parent.
 */
#include "Views/AudioDialog.h"

#include "Audio/AudioStream.h"
#include "Views/AudioDeviceSource.h"
#include "Views/PnlCustomBase.h"

#include <wx/combobox.h>
#include <wx/confbase.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <cmath>

wxDEFINE_EVENT(wxEVT_AUDIO_LEVEL, wxCommandEvent);

// clang-format off
wxBEGIN_EVENT_TABLE(CPnlAudioDialog, wxDialog)
    EVT_COMBOBOX(XRCID("ID_COMBOBOX_AUDIO_DEVICE"), CPnlAudioDialog::OnDeviceSelected)
    EVT_COMMAND_SCROLL(XRCID("ID_SLIDER_OUTPUT_LEVEL"), CPnlAudioDialog::OnLevel)
wxEND_EVENT_TABLE()
// clang-format on

CPnlAudioDialog::CPnlAudioDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                 const wxSize& size, long style)
{
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "ID_PANEL_AUDIO_DIALOG"))
    {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        // Creates a bare dialog, so that the calls below have a real window to work on.
        wxDialog::Create(parent, id, caption, pos, size, style);
    }
    // Replaces the id the layout gave the dialog; the level events carry this one.
    SetId(id);
    CreateControls(parent);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre();
    // Has to follow CreateControls, which finds the list and slider filled here.
    FillDeviceList();
}

CPnlAudioDialog::~CPnlAudioDialog() = default;

void CPnlAudioDialog::CreateControls(wxWindow*)
{
    m_devices = FindLayoutControl<wxComboBox>(this, "ID_COMBOBOX_AUDIO_DEVICE", "wxComboBox");
    m_slider = FindLayoutControl<wxSlider>(this, "ID_SLIDER_OUTPUT_LEVEL", "wxSlider");
    m_levelText = FindLayoutControl<wxStaticText>(this, "wxID_STATIC_OUTPUT_LEVEL", "wxStaticText");
}

bool CPnlAudioDialog::IsUsable(int device, const wxString& hostApi) const
{
    // The cheap tests first: the format tests open every channel of the device.
    const IAudioDeviceSource& source = GetAudioDeviceSource();
    const IAudioDeviceSource::SDevice info = source.GetDevice(device);
    return info.hostApi == hostApi && info.outputChannels >= Channels && source.Supports16Bit(device) &&
           source.SupportsRate(device, Rate);
}

// The current device is set only when the stored one turns up among the usable entries. Otherwise
// it stays -1 and the first entry is selected, which HasDeviceChanged then reports as a change if
// it is a real device.
void CPnlAudioDialog::FillDeviceList()
{
    const IAudioDeviceSource& source = GetAudioDeviceSource();
    const int stored = source.FindStoredOutputDevice();
    m_currentDevice = -1;
    if (m_slider)
        m_slider->SetValue(static_cast<int>(m_slider->GetMax() * m_level));
    if (!m_devices)
        return;
    m_devices->Clear();
    const wxString hostApi = source.GetDefaultHostApiName();
    int selection = 0;
    for (int device = 0; device < source.GetDeviceCount(); ++device)
    {
        if (!IsUsable(device, hostApi))
            continue;
        const IAudioDeviceSource::SDevice info = source.GetDevice(device);
        // The list takes ownership of the CAudioDevice object and deletes it with the entry.
        const int entry =
            m_devices->Append(wxString::Format("%s (%s)", info.name, info.hostApi), new CAudioDevice(device));
        if (device == stored)
        {
            selection = entry;
            m_currentDevice = device;
        }
    }
    // The placeholder keeps the list from being empty, so entry 0 and its client data exist for
    // the two lines below.
    if (m_devices->GetCount() == 0)
        m_devices->Append("<No Device>", new CAudioDevice(-1));
    m_devices->SetSelection(selection);
    // Setting the selection from code sends no event, so the settings are built here directly.
    SelectDevice(static_cast<CAudioDevice*>(m_devices->GetClientObject(selection))->GetDevice());
}

void CPnlAudioDialog::SelectDevice(int device)
{
    auto streamSpec = std::make_unique<Ostrel::Audio::CStreamDuplexSpec>();
    streamSpec->m_sampleRate = Rate;
    streamSpec->m_bufferFrames = 0;
    streamSpec->m_output.device = device;
    streamSpec->m_output.channels = Channels;
    streamSpec->m_output.sampleFormat = Ostrel::Audio::SampleFormatInt16;
    streamSpec->m_output.ApplyLatencyMode(false);
    m_spec = std::move(streamSpec);
}

void CPnlAudioDialog::OnDeviceSelected(wxCommandEvent&)
{
    const int entry = m_devices ? m_devices->GetSelection() : wxNOT_FOUND;
    if (entry == wxNOT_FOUND)
        return;
    SelectDevice(static_cast<CAudioDevice*>(m_devices->GetClientObject(entry))->GetDevice());
}

// Moving the slider from code sends no scroll event, hence the explicit report. The report reads
// the level back from the slider, so it takes on whole steps: with a maximum of 100, 0.505 sets
// position 50 and the level becomes 0.5. Without a slider the level is kept as given and no event
// is sent.
void CPnlAudioDialog::SetLevel(double level)
{
    m_level = level;
    if (m_slider)
        m_slider->SetValue(static_cast<int>(m_slider->GetMax() * level));
    ReportLevel();
}

void CPnlAudioDialog::OnLevel(wxScrollEvent&)
{
    ReportLevel();
}

void CPnlAudioDialog::ReportLevel()
{
    if (!m_slider)
        return;
    const int value = m_slider->GetValue();
    if (m_levelText)
        m_levelText->SetLabel(wxString::Format("%d", value));
    // A slider with maximum 0 gives level 0 instead of a division by zero. Position 20 of 50 gives
    // 0.4, sent as 40.
    m_level = m_slider->GetMax() > 0 ? static_cast<double>(value) / m_slider->GetMax() : 0.0;
    wxCommandEvent event(wxEVT_AUDIO_LEVEL, GetId());
    event.SetEventObject(this);
    // Rounded: a slider at 29 is 0.29, which times 100 falls just below 29.
    event.SetInt(static_cast<int>(std::lround(m_level * 100)));
    // Handled synchronously: the parent has dealt with the level before this returns.
    if (wxWindow* parent = GetParent())
        parent->GetEventHandler()->ProcessEvent(event);
}

// If device 3 was current at opening, choosing 5 gives true and going back to 3 gives false.
bool CPnlAudioDialog::HasDeviceChanged() const
{
    return !m_spec || m_spec->m_output.device != m_currentDevice;
}

std::unique_ptr<Ostrel::Audio::CStreamDuplex> CPnlAudioDialog::CreateStream() const
{
    if (!m_spec)
        return nullptr;
    // The settings are saved only after the stream has opened, from a fresh list holding this one
    // entry, so a failed attempt leaves the stored ones alone.
    auto stream = Ostrel::Audio::CreateDuplexStream(*m_spec, -1);
    if (stream)
    {
        Ostrel::Audio::CStreamDuplexSpecList list;
        list.Add(*m_spec);
        list.Save();
        // Settings are written at once, as every other setting of the program.
        if (wxConfigBase* config = wxConfigBase::Get())
            config->Flush();
    }
    return stream;
}
