#pragma once

// Playback tests without a sound card: ALSA's "default" device becomes the "file" plug-in over its
// null device, so PortAudio opens, runs and closes real streams and what was played lands in a file.
// ALSA reads the configuration when PortAudio starts: install it before the first PortAudio call.
#include "Audio/AudioStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace AlsaCapture
{
// Writes $HOME/.asoundrc (HOME is the test's own) and returns the capture file's path.
inline std::string Install()
{
    const char* home = std::getenv("HOME");
    const std::string folder = home ? home : ".";
    const std::string capture = folder + "/capture.raw";
    std::ofstream(folder + "/.asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << capture
                                         << "\"\n  format \"raw\"\n}\n";
    return capture;
}

// PortAudio's index of ALSA's "default" output; -1 when missing. Asks only for names: probing the
// formats would open all of its channels.
inline int FindDefaultOutput()
{
    Ostrel::Audio::CSession& session = Ostrel::Audio::GetSession();
    for (int i = 0; i < session.GetDeviceCount(); ++i)
        if (session[i].GetName() == "default" && session[i].HasChannels(1, 2))
            return i;
    return -1;
}

// A 16-bit stereo output settings for that device with a small buffer and low latency (large
// buffers make the null device allocate a great deal, slow under the sanitizer).
inline Ostrel::Audio::CStreamDuplexSpec OutputSpec(int device)
{
    Ostrel::Audio::CStreamDuplexSpec streamSpec;
    streamSpec.m_output.device = device;
    streamSpec.m_output.channels = 2;
    streamSpec.m_output.sampleFormat = Ostrel::Audio::SampleFormatInt16;
    streamSpec.m_output.ApplyLatencyMode(false);
    streamSpec.m_input.channels = 0;
    streamSpec.m_bufferFrames = 512;
    return streamSpec;
}

inline std::vector<int16_t> ReadCapture(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}
} // namespace AlsaCapture
