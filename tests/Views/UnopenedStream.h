#pragma once

// Player tests without a sound card: the test calls the stream's OnBuffer itself, as the audio
// thread would.
#include "Audio/AudioStream.h"

#include <gtest/gtest.h>

#include <portaudio.h>

#include <memory>

namespace PlayerTest
{
// A stream that is never opened: no device is set, so PortAudio refuses it. It still answers its
// rate, channel count and sample size.
inline std::unique_ptr<Ostrel::Audio::CStreamDuplex> MakeStream(int channels = 2, unsigned long format = paInt16,
                                                                double rate = 44100.0)
{
    Ostrel::Audio::CStreamDuplexSpec streamSpec;
    streamSpec.m_sampleRate = rate;
    streamSpec.m_output.channels = channels;
    streamSpec.m_output.sampleFormat = format;
    streamSpec.m_input.channels = 0;
    auto stream = std::make_unique<Ostrel::Audio::CStreamDuplex>(streamSpec, nullptr, -1);
    EXPECT_FALSE(stream->IsOpen());
    return stream;
}
} // namespace PlayerTest
