#pragma once

class CStrokeProxy;

// Zero crossings and the period of a stroke, read through its proxy on channel 0 sample by sample,
// in proxy positions. Each search covers half a second (trunc(sample rate x 0.5) positions); at a
// candidate e the values y at e and z at e + 1 are read, and a crossing between them is placed by
// linear interpolation. With seekFirst the proxy is first sought to channel 0 at p with prepare and
// reset; without it the proxy must already read channel 0.

// The first crossing at or before p (y x z < 0, or y = 0); 0 when none.
double FindZeroCrossingBackward(CStrokeProxy& proxy, int p, bool seekFirst);
// The first crossing at or after p; 0 when none.
double FindZeroCrossingForward(CStrokeProxy& proxy, int p, bool seekFirst);
// The nearer of the forward crossing from p - 3 and the backward crossing from p + 3 (a tie keeps
// the forward one); -1 when p lies beyond the stroke's end.
double FindNearestZeroCrossing(CStrokeProxy& proxy, int p, bool seekFirst);

enum EPeriodResult
{
    PeriodMeasured = 0, // period is the mean of the accepted distances
    PeriodNominal = 1,  // no distance was accepted: period is the expected value
};

// Walks up to 149 crossings, each the nearest one an expected period after the previous, from the
// start position; the distances between found crossings within about a semitone of the expected
// period (2^+-0.0825) are averaged. An expected period that is not a positive finite number is
// returned as it is (PeriodNominal).
int EstimatePeriod(double& period, CStrokeProxy& proxy, double expected, double start, bool seekFirst);
