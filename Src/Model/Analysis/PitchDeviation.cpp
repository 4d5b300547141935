/*
 * Starts up to 150 nominal periods before the given position, finds a zero crossing there and
 * averages the period from it. With no accepted distance the period stays nominal and the result
 * is 0 cents. A mean of 101 against a nominal 100 gives about 17.2 cents.
 */
#include "Model/Analysis/PitchDeviation.h"

#include "Model/Analysis/ZeroCrossings.h"
#include "Model/Stroke/StrokeProxy.h"

#include <cmath>

CPitchDeviation::CPitchDeviation(CStrokeProxy& proxy, int endPosition)
{
    const double nominal = proxy.GetSampleRate() / proxy.GetKeyFrequency();
    if (!(nominal > 0) || !std::isfinite(nominal))
        return;
    int start = static_cast<int>(std::trunc(endPosition - 150.0 * nominal));
    if (start < nominal)
        start = static_cast<int>(std::trunc(nominal));
    const double x0 = FindNearestZeroCrossing(proxy, start, true);
    double period = nominal;
    EstimatePeriod(period, proxy, nominal, x0, false);
    m_cents = 1200.0 * std::log2(period / nominal);
}
