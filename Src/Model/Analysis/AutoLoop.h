#pragma once

class CStrokeProxy;

// Places a loop of a whole number of periods at a zero crossing and retunes the stroke so that a
// loop of whole samples plays in tune. Runs in the constructor and writes the stroke
// through the proxy's setters (loop start, loop length, tune correction).
class CAutoLoop
{
  public:
    enum EStatus
    {
        NoLoop = -1,  // no pitch to work from (estimate 0 or -1, or no periods): the stroke is unchanged
        Measured = 0, // the loop length was measured
        Nominal = 1,  // no period could be measured: the expected length was used
    };
    enum ESearchMode
    {
        CrossingBefore = 1,
        CrossingAfter = 2,
        // any other value: the nearest crossing
    };

    // useStrokePitch: the stroke's estimated pitch (m_pitch) instead of its key's frequency.
    CAutoLoop(const CStrokeProxy& proxy, bool useStrokePitch, int periods, int searchMode);
    // 1 before the run; afterwards an EStatus.
    int GetStatus() const { return m_status; }

  private:
    int m_status = 1;
};
