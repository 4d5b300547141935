#pragma once

class CStrokeProxy;

// How far a stroke's pitch lies from its key, measured over the 150 periods before a position.
// Runs in the constructor.
class CPitchDeviation
{
  public:
    CPitchDeviation(CStrokeProxy& proxy, int endPosition);
    // Cents; positive when the stroke's period is longer (its pitch lower) than the key's. 0 before
    // the run.
    double GetCents() const { return m_cents; }

  private:
    double m_cents = 0.0;
};
