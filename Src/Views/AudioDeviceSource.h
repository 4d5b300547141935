#pragma once

#include <wx/string.h>

// What the audio device dialog needs to know about the output devices: the process uses PortAudio's
// devices; tests put in a list of their own (probing every channel of a real device is slow).
// GUI thread only.
class IAudioDeviceSource
{
  public:
    struct SDevice
    {
        wxString name;
        wxString hostApi;
        int outputChannels = 0;
    };

    virtual ~IAudioDeviceSource() = default;
    virtual int GetDeviceCount() const = 0;
    // index 0 .. count - 1.
    virtual SDevice GetDevice(int index) const = 0;
    // 16-bit output with all of the device's output channels at its default rate.
    virtual bool Supports16Bit(int index) const = 0;
    // 16-bit output with all of its output channels at this rate.
    virtual bool SupportsRate(int index, double rate) const = 0;
    // The host API whose devices the dialog offers: the system's default one.
    virtual wxString GetDefaultHostApiName() const = 0;
    // The output device of the first stored stream setup; -1 when none is stored or the
    // stored device no longer exists.
    virtual int FindStoredOutputDevice() const = 0;
};

// The process's device source; PortAudio's unless a test replaced it.
IAudioDeviceSource& GetAudioDeviceSource();
// Replaces it (not owned; must outlive its use); null restores PortAudio's.
void SetAudioDeviceSource(IAudioDeviceSource* source);
