#pragma once

#include <wx/string.h>

#include <memory>

class CCommonStroke;

// The sound of one stroke as the encoder reads it: rendered at the output rate with the loop
// repeated and its crossfade rendered, without loop decay and without the start-offset ramp.
// Positions and lengths count output frames; Read after Seek to channel -1 delivers interleaved
// frames of every channel.
class IEncodeStrokeAudio
{
  public:
    virtual ~IEncodeStrokeAudio() = default;
    virtual int GetChannelCount() const = 0;
    // Frames to code: up to the loop end with the loop, else the stop and 127 frames of release.
    virtual int GetPlayLength() const = 0;
    virtual int GetSampleRate() const = 0;
    virtual int GetFileBitDepth() const = 0;
    virtual int GetSkipAttackStart() const = 0;
    // The loop start, or the stop when the stroke does not loop.
    virtual int GetLoopStart() const = 0;
    virtual void Seek(int channel, int position, bool prepare, bool reset) = 0;
    [[nodiscard]] virtual int Read(float* out, int count) = 0;
};

// Gives the encoder the sound of a stroke. GUI thread only.
class IEncodeAudioSource
{
  public:
    virtual ~IEncodeAudioSource() = default;
    // Null when the stroke's sound cannot be had (its file is missing, unreadable or in an encoding
    // that cannot be read); `problem` then says why.
    virtual std::unique_ptr<IEncodeStrokeAudio> Open(CCommonStroke& stroke, wxString& problem) = 0;
};

// The process's source: a copy of the stroke's cached proxy, set up for encoding.
IEncodeAudioSource& GetStrokeCacheAudioSource();
// The same with the strokes' sound worked out one position at a time: the reference that the
// encoder's block reading is held to (the instrument's bytes must not depend on how it is read).
IEncodeAudioSource& GetStrokeCacheAudioSourcePerPosition();
