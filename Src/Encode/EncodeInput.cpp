/*
 * Reads a stroke's whole sound into one buffer and hands it to the base class with its format. The
 * audio object is used only during construction.
 */
#include "Encode/EncodeInput.h"

#include "Encode/EncodeAudioSource.h"

#include <algorithm>
#include <memory>

CEncodeInput::CEncodeInput(IEncodeStrokeAudio& audio)
{
    const int channels = std::max(audio.GetChannelCount(), 1);
    const int length = std::max(audio.GetPlayLength(), 0);
    // Widened before multiplying, so that a long multichannel stroke does not overflow an int.
    const int64_t count = static_cast<int64_t>(channels) * length;
    // Zeroed here; Read writes every value it has.
    auto samples = std::make_unique<float[]>(static_cast<size_t>(count));
    audio.Seek(channels > 1 ? -1 : 0, 0, true, true);
    if (length > 0)
        audio.Read(samples.get(), length);

    Ostrel::Codec::SSampleFormat format;
    format.m_sampleRate = audio.GetSampleRate();
    format.m_channels = channels;
    format.m_sourceDepth = audio.GetFileBitDepth();
    // The source counts frames, the format interleaved samples: frame 100 of a stereo stroke
    // becomes 200.
    format.m_skipAttackStart = static_cast<int64_t>(audio.GetSkipAttackStart()) * channels;
    format.m_loopStart = static_cast<int64_t>(audio.GetLoopStart()) * channels;
    format.m_total = count;
    SetData(std::move(samples), count, format);
}
