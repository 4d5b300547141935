/*
 * Derives a loop length from the pitch, refines it by walking zero crossings, rounds it to whole
 * samples and moves the rounding error into the tune correction. Order matters: the correction is
 * cleared before measuring, and the loop start is read again after retuning, before it is moved to
 * a crossing. Loop start and length are written last.
 */
#include "Model/Analysis/AutoLoop.h"

#include "Model/Analysis/ZeroCrossings.h"
#include "Model/CommonStroke.h"
#include "Model/Stroke/StrokeProxy.h"

#include <cmath>

namespace
{
double FindCrossing(CStrokeProxy& proxy, int position, int mode, bool seekFirst)
{
    // Starting 2 below keeps both samples of each tested pair before the position, so a crossing
    // found here lies before it.
    if (mode == CAutoLoop::CrossingBefore)
        return FindZeroCrossingBackward(proxy, position - 2, seekFirst);
    if (mode == CAutoLoop::CrossingAfter)
        return FindZeroCrossingForward(proxy, position + 2, seekFirst);
    return FindNearestZeroCrossing(proxy, position, seekFirst);
}
} // namespace

CAutoLoop::CAutoLoop(const CStrokeProxy& proxy, bool useStrokePitch, int periods, int searchMode)
{
    CStrokeProxy copy(proxy);
    const double frequency = useStrokePitch ? copy.GetStroke()->m_pitch : copy.GetKeyFrequency();
    // Without an estimate (0, -1) the expected length would be infinite or negative.
    if (!(frequency > 0) || !std::isfinite(frequency) || periods < 1)
    {
        m_status = NoLoop;
        return;
    }
    copy.SetIgnoreLoop(1);
    copy.SetRawPositions(0);
    copy.SetTuneCorrection(0);
    const double expected = copy.GetSampleRate() * static_cast<double>(periods) / frequency;
    const double x0 = FindCrossing(copy, copy.GetLoopStart(), searchMode, true);
    double length = expected;
    const int status = EstimatePeriod(length, copy, expected, x0, false);
    const double whole = std::trunc(length + 0.5);
    if (!(whole >= 1) || !std::isfinite(length) || whole > 2147483647.0)
    {
        m_status = NoLoop;
        return;
    }
    m_status = status;
    // A measured length of 100.5 rounds to 101 and gives 1200 x log2(100.5 / 101), about -8.6
    // cents.
    copy.SetTuneCorrection(1200.0 * std::log2(length / whole));
    // The retuning changed the output rate: the search reads at the new rate.
    const int retuned = copy.GetLoopStart();
    copy.Seek(0, retuned, true, false);
    const double crossing = FindCrossing(copy, retuned, searchMode, false);
    copy.SetLoopStart(static_cast<int>(std::trunc(crossing + 0.5)));
    copy.SetLoopLength(static_cast<int>(whole));
}
