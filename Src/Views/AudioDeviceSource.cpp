/*
 * Answers the device dialog's questions from the PortAudio session, or from a replacement source
 * when one has been set. The built-in source keeps no state and asks the session anew on each
 * call.
 */
#include "Views/AudioDeviceSource.h"

#include "Audio/AudioStream.h"

#include <portaudio.h>

namespace
{
constexpr int OutputDirection = 1;

class CPortAudioDeviceSource : public IAudioDeviceSource
{
  public:
    int GetDeviceCount() const override { return Ostrel::Audio::GetSession().GetDeviceCount(); }

    SDevice GetDevice(int index) const override
    {
        const Ostrel::Audio::CDeviceInfo info = Ostrel::Audio::GetSession()[index];
        SDevice device;
        device.name = info.GetName();
        device.hostApi = info.GetHostApiName();
        // An invalid device never reaches PortAudio; it reports 0 output channels, which makes the
        // dialog leave it out.
        const PaDeviceInfo* raw = info.IsValid() ? Pa_GetDeviceInfo(index) : nullptr;
        device.outputChannels = raw ? raw->maxOutputChannels : 0;
        return device;
    }

    bool Supports16Bit(int index) const override
    {
        return Ostrel::Audio::GetSession()[index].SupportsFormat(OutputDirection, Ostrel::Audio::SampleFormatInt16);
    }

    bool SupportsRate(int index, double rate) const override
    {
        return Ostrel::Audio::GetSession()[index].SupportsRate(OutputDirection, rate);
    }

    wxString GetDefaultHostApiName() const override
    {
        // PortAudio has to be initialised before its host API calls, so the session is fetched
        // first although its result is not used here.
        Ostrel::Audio::GetSession();
        const PaHostApiIndex api = Pa_GetDefaultHostApi();
        // PortAudio returns a negative error code instead of an index on failure; the name is then
        // empty.
        const PaHostApiInfo* info = api >= 0 ? Pa_GetHostApiInfo(api) : nullptr;
        return info ? wxString::FromUTF8(info->name) : wxString();
    }

    int FindStoredOutputDevice() const override
    {
        Ostrel::Audio::CStreamDuplexSpecList list;
        list.Load();
        return list.GetCount() > 0 ? list[0].m_output.device : -1;
    }
};

CPortAudioDeviceSource g_portAudioSource;
IAudioDeviceSource* g_source = nullptr;
} // namespace

IAudioDeviceSource& GetAudioDeviceSource()
{
    return g_source ? *g_source : g_portAudioSource;
}

void SetAudioDeviceSource(IAudioDeviceSource* source)
{
    g_source = source;
}
