#pragma once

class CStrokeProxy;

// The fundamental frequency of a stroke from one spectrum taken a quarter second into its sound,
// with harmonic voting, octave correction and an autocorrelation refinement that also gives a
// confidence. Runs in the constructor. GUI thread (or any thread: the FFT planner is
// guarded by a process-wide lock).
class CPitchEstimate
{
  public:
    // Changes the proxy's read options: file-frame positions, loop ignored, read mode 0, no loop
    // decay, no offset ramp.
    explicit CPitchEstimate(CStrokeProxy& proxy);
    // Hz; 0 when no fundamental was found (and before the run).
    double GetFrequency() const { return m_frequency; }
    // 0 .. 1; 0 when no fundamental was found.
    float GetConfidence() const { return m_confidence; }

  private:
    double m_frequency = 0.0;
    float m_confidence = 0.0f;
};
