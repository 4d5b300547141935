#pragma once

#include <wx/string.h>

#include <vector>

// The arithmetic behind the wave pages' controls, without a window: times as text, slider positions,
// the transports' steps and clamps, the shortest long loop, the crossfade cut, and the placement of
// a copied loop on a stroke of another length. Positions and lengths are samples; every operation
// copes with a stroke or loop of length 0 and with a rate of 0 or below (nothing is divided by 0,
// nothing that is not finite comes out).
namespace WaveEdit
{
// Slider range of every position slider of the pages.
constexpr int SliderMax = 1000;
// Steps of the transports, in samples.
constexpr int LoopStartStep = 1000;
constexpr int LoopStartFineStep = 1;
constexpr int LoopLengthStep = 1000;
constexpr int PhaseCoarseStep = 10;
constexpr int PhaseFineStep = 1;
constexpr int CrossfadeStep = 300;
constexpr int StopStep = 1000;
constexpr int FadeOutStep = 100;
constexpr int StartStep = 500;
constexpr int AltStartStep = 1000;
// A long loop is never shorter than this.
constexpr int MinLoopMilliseconds = 100;
// Limits of the hidden short-loop fields.
constexpr int MaxShortLoopCycles = 10;
constexpr double MaxLengthAdjust = 10.0;
constexpr double LengthAdjustStep = 0.05;

// t below 1 s as milliseconds with two decimals ("250.00ms"), else seconds with five ("1.50000s").
wxString FormatTime(double seconds);
// "ms" anywhere: milliseconds, else seconds.
bool ParseTime(const wxString& text, double& seconds);
// Every "s" and blank removed, the rest read as a decimal number. True only when all of it was one;
// otherwise seconds holds the number that the text begins with (0 when none).
bool ParseSeconds(const wxString& text, double& seconds);
// Every "ms" and blank removed; only a whole number is stored (divided by 1000).
bool ParseMilliseconds(const wxString& text, double& seconds);
// A field that takes a typed time: its name for the status line, and the range its samples must lie
// in: at least 0 (unless negatives are allowed) and below `limit`, which `limitName` describes ("the
// end of the sample").
struct STimeField
{
    wxString name;
    int limit = 0;
    wxString limitName;
    bool allowsNegative = false;
};
// A typed time read into samples at `rate`. False when the text is not a time or the time lies outside
// the field's range; `why` then holds the sentence for the status line, with the range and the unit.
bool ReadTypedTime(const STimeField& field, const wxString& text, int rate, int& samples, wxString& why);
// (int)(seconds x rate), truncated; false when the result would not fit an int.
bool TimeToSamples(double seconds, int rate, int& samples);
// samples / rate in seconds; 0 for a rate of 0 or below.
double SamplesToSeconds(double samples, int rate);

// (int)(1000 x value / range + 0.5); 0 when the range is 0 or below (a stroke or loop of length 0).
int SliderOf(double value, double range);
// (int)(position x range / 1000), truncated.
int SliderValue(int position, double range);

// The shortest long loop: a loop under 100 ms (negative lengths included) becomes
// ceil(rate x 100 / 1000); others stay.
int MinLoopLength(int length, int rate);
// A crossfade longer than the loop is cut to the loop's length.
int CutCrossfade(int crossfade, int loopLength);

// The loop-length transports and phase adjust: length + delta through MinLoopLength; false (refused)
// when length + delta is negative.
bool StepLoopLength(int length, int delta, int rate, int& result);
// The crossfade spin: never below 0; up has no limit.
int StepCrossfade(int crossfade, int delta);
// The stop transport: at most the stroke length; false (not set) when the result is negative.
bool StepStop(int stop, int delta, int strokeLength, int& result);
// The fade-out transport: within 0 .. rate (one second).
int StepFadeOut(int fadeOut, int delta, int rate);

// The start page, in file samples. The slider: begin + (end - begin) x position / 1000, truncated.
int StartOfSlider(int position, double begin, double end);
// The start transport: start + delta truncated, held within the stroke's region begin .. end.
int StepStart(double start, int delta, double begin, double end);
// The start slider shown: (start - begin) over the region.
int SliderOfStart(double start, double begin, double end);

// The alternate-start page, in file samples; the result is held within start .. loopStart.
int AltStartOfSlider(int position, double begin, double start, double loopStart);
int StepAltStart(double altStart, int delta, double start, double loopStart);
int SliderOfAltStart(double altStart, double begin, double loopStart);
// An alternate start copied to another stroke: held within that stroke's start .. loop start (or
// region end when the loop start lies outside it).
double HoldAltStart(double altStart, double start, double loopStart, double end);

// The loop batch. Length varied by r (-50 .. 49) at v (2 x variation / 100): (int)(L + L x r x v / 100).
int VariedLength(int length, int r, double v);
struct SPlacement
{
    int start = 0;
    int length = 0;
    bool isMoved = false;
};
// A short loop of `span` samples from `start` on a stroke ending at `end`: moved back to end - span
// when it does not fit, never before 0.
SPlacement PlaceShortLoop(int start, double span, int end);
// A long loop of `length` samples: moved to end just before `end` when it does not fit; a stroke
// shorter than the loop gets start 1 and length end - 2; never a negative start or length.
SPlacement PlaceLongLoop(int start, int length, int end);
// (int)(done / count x 100); 100 when there is nothing to count.
int Percent(int done, int count);

// Cents: 1200 x log2(keyFrequency x loopLength / rate), the deviation of one loop cycle from the
// key; false when any of them is 0 or below.
bool ShortLoopDetune(double keyFrequency, int loopLength, int rate, double& cents);
// Cents that stretch a loop of `length` by `adjust` samples; false for a loop of length 0 or a
// stretched length of 0 or below.
bool LengthAdjustCents(int length, double adjust, double& cents);
// The length adjustment in samples that a tune correction in cents gives: L x 2^(c / 1200) - L.
double LengthAdjustOf(int length, double cents);
// To the nearest integer, halves away from zero.
int RoundHalfAway(double value);
// The note of a frequency (69 + 12 x log2(f / 440), rounded); false for 0 Hz or below.
bool NoteOfFrequency(double frequency, int& note);
// An estimate more than about half a semitone from the key's frequency.
bool IsMismatch(double frequency, int key);

// "A, B, C" from the names.
wxString JoinNames(const std::vector<wxString>& names);
// The loop batch's report; empty when both lists are empty.
wxString LoopReport(const std::vector<wxString>& moved, const std::vector<wxString>& noCycle);
} // namespace WaveEdit
