// The configuration file as the audio settings read it: whatever a damaged or hand-edited file
// holds (any keys, values, groups, escapes and encodings), reading the stored streams, the common
// rate and buffer and the output level gives values or their defaults, and never crashes.
#include "Audio/AudioStream.h"

#include "common/FuzzConfig.h"
#include "common/FuzzSeeds.h"

#include <cmath>
#include <cstdio>

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    CFuzzInputWriter stored;
    stored.Text("AudioLevel=0.5\nUsbVendorId=0x2f5a\n[Audio]\n[Audio/Common]\nRate=44100\nBuffer=512\n"
                "[Audio/In]\nInCnt=1\nName_00=<no device>\nAPI_00=---\nChannels_00=2\nFormat_00=8\n"
                "LatencyTime_00=0.1\n[Audio/Out]\nOutCnt=1\nName_00=default\nAPI_00=ALSA\nChannels_00=2\n"
                "Format_00=8\nLatencyTime_00=0.05\n");
    CFuzzInputWriter hostile;
    hostile.Text("AudioLevel=nan\n[Audio/Common]\nRate=nan\nBuffer=-99999999999\n[Audio/"
                 "Out]\nOutCnt=-1\nChannels_00=2147483647\n"
                 "LatencyTime_00=1e999\nName_00=\\\"\\x\n[Audio/In\nInCnt=1\n");
    return {stored.Get(), hostile.Get()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > CFuzzConfig::MaxBytes)
        return 0;
    CFuzzConfig fuzzed(data, size);
    Ostrel::Audio::CStreamDuplexSpecList list;
    list.Load();
    const double level = Ostrel::Audio::ReadConfigDouble("/AudioLevel", 0.5);
    if (std::isnan(level) || std::isinf(level))
    {
        std::fprintf(stderr, "a number that is not finite was read\n");
        __builtin_trap();
    }
    return 0;
}
