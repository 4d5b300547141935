#pragma once

// An audio source read by position: the abstract face of a stroke's sound (CStrokeProxy implements
// it). Positions and codes are those of CStrokeProxy (Model/Stroke/StrokeProxy.h).
class CDataContainer
{
  public:
    virtual ~CDataContainer() = default;
    // A copy that shares the audio; owned by the caller.
    virtual CDataContainer* Clone() const = 0;
    [[nodiscard]] virtual int ReadSample(int channel, float& out, int position) = 0;
    virtual void Seek(int channel, int position, bool prepare, bool reset) = 0;
    [[nodiscard]] virtual int Read(float* out, int count) = 0;
    virtual int ReadMinMax(float* out, double step) = 0;
    virtual int GetChannelCount() const = 0;
    virtual int GetLength() const = 0;
    virtual int GetSampleRate() const = 0;
    virtual int GetPeriodLength() const = 0;
    virtual int GetBeginPosition() const = 0;
    virtual float GetPeakLevel() const = 0;
    virtual float GetPeak(int from, int to) = 0;
    virtual int ToPosition(double filePosition) const = 0;
};
