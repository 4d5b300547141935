// The configuration file as the program reads it: whatever a damaged or hand-edited file holds (any
// keys, values, groups, escapes and encodings), every key the program reads gives a value in its
// range or its default, and nothing crashes: the window's place and size, the output level, the
// feature mask, the folders, the instrument's vendor id and the audio devices.
#include "App/Settings/AppSettings.h"
#include "Audio/AudioStream.h"
#include "USB/CFactory.h"

#include "common/FuzzConfig.h"
#include "common/FuzzSeeds.h"

#include <cmath>
#include <cstdio>

namespace
{
void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

void ReadWindow(const wxConfigBase& config)
{
    // The tests' screen, and one whose size is not known (nothing is then clamped).
    for (const AppSettings::SScreen screen : {AppSettings::SScreen{1600, 1200}, AppSettings::SScreen{}})
    {
        int x = 0, y = 0, width = 0, height = 0;
        AppSettings::ReadWindowPosition(&config, screen, x, y);
        AppSettings::ReadWindowSize(&config, screen, width, height);
        if (screen.width == -1)
            continue;
        if (x < 0 || y < 0 || x > screen.width - AppSettings::ScreenEdgeMargin ||
            y > screen.height - AppSettings::ScreenEdgeMargin)
            Fail("a window position off the screen");
        if (width < AppSettings::MinWindowWidth || width > screen.width || height < AppSettings::MinWindowHeight ||
            height > screen.height)
            Fail("a window size outside its range");
    }
}
} // namespace

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    CFuzzInputWriter stored;
    stored.Text("WorkingDir=/home/u/work\nWindowPosX=10\nWindowPosY=20\nWindowSizeX=1000\nWindowSizeY=600\n"
                "MediaFilesDir=/home/u/media\nProjectFileDir=/home/u/projects\nAudioLevel=0.8\nFeatureMask=62\n"
                "UsbVendorId=0x2f5a\n[Audio/Common]\nRate=44100\nBuffer=512\n[Audio/Out]\nOutCnt=1\n"
                "Name_00=default\nAPI_00=ALSA\nChannels_00=2\nFormat_00=8\nLatencyTime_00=0.05\n");
    CFuzzInputWriter hostile;
    hostile.Text("WindowPosX=99999999999999999999\nWindowPosY=-2147483649\nWindowSizeX=-5\nWindowSizeY=abc\n"
                 "AudioLevel=1e300\nFeatureMask=4294967296\nUsbVendorId=0x12345\nProjectFileDir=\\\"\\x\n[Audio/Out\n");
    CFuzzInputWriter odd;
    odd.Text("AudioLevel=-0\nFeatureMask=-1\nUsbVendorId= 42 \nWindowSizeX=1e3\n[Audio]\nAudioLevel=nan\n");
    return {stored.Get(), hostile.Get(), odd.Get()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > CFuzzConfig::MaxBytes)
        return 0;
    CFuzzConfig fuzzed(data, size);
    const wxFileConfig& config = fuzzed.Get();
    ReadWindow(config);
    float level = 0.5f;
    if (AppSettings::ReadAudioLevel(&config, level) && !std::isfinite(level))
        Fail("an output level that is not finite was read");
    if (AppSettings::ReadFeatureMask(&config) < 0)
        Fail("a negative feature mask");
    wxString folder;
    for (const char* key : {"WorkingDir", "MediaFilesDir", "ProjectFileDir"})
        config.Read(key, &folder);
    static_cast<void>(Ostrel::USB::ReadVendorIdSetting());
    Ostrel::Audio::CStreamDuplexSpecList devices;
    devices.Load();
    return 0;
}
