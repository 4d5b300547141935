/*
 * Does the arithmetic and text reading behind edits of loops, starts, stops, fades and tuning, as
 * functions that keep no state. Typed text becomes seconds, then samples, and a refusal comes back
 * with a message for the user. Slider functions map linearly between 0 to SliderMax and a range,
 * and step functions add a delta and then either hold the result at a limit or refuse it. Sums are
 * mostly made in double and turned into int by ToInt, so that a large delta cannot overflow.
 */
#include "Views/Wave/WaveEdit.h"

#include "Views/Widgets/NumberText.h"

#include <wx/wxcrt.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace WaveEdit
{
namespace
{
// A truncated real as an int, held within the int range (nothing that is not finite gets here).
int ToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Both int limits are exact as doubles, so the cast after the clamp is always in range.
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, low, high));
}

// The decimal number that the text begins with; 0 when it begins with none.
double LeadingNumber(const wxString& text)
{
    size_t end = 0;
    if (end < text.length() && (text[end] == '-' || text[end] == '+'))
        ++end;
    bool hasPoint = false;
    // Takes digits and at most one point: "1.5x" stops after "1.5", and "1.2.3" after "1.2".
    while (end < text.length() && (wxIsdigit(text[end]) || (text[end] == '.' && !hasPoint)))
    {
        hasPoint = hasPoint || text[end] == '.';
        ++end;
    }
    // Shorten until what is left reads as a number ("1." reads, "-" and "." do not).
    for (; end > 0; --end)
    {
        double value = 0;
        if (NumberText::ParseDecimal(text.Left(end), value))
            return value;
    }
    return 0;
}
} // namespace

// Below one second the text is in milliseconds: 0.25 gives "250.00ms" and 1.5 gives "1.50000s".
// ParseTime reads both forms.
wxString FormatTime(double seconds)
{
    if (seconds < 1.0)
        return wxString::Format("%.2fms", seconds * 1000.0);
    return wxString::Format("%.5fs", seconds);
}

bool ParseTime(const wxString& text, double& seconds)
{
    // "ms" must be looked for first, as it also contains the "s" of seconds. A number without a
    // unit counts as seconds.
    if (text.Contains("ms"))
        return ParseMilliseconds(text, seconds);
    return ParseSeconds(text, seconds);
}

// The limit itself is already refused: samples must stay below it. After a refusal for the limit,
// samples may hold the refused value, so use it only on true.
bool ReadTypedTime(const STimeField& field, const wxString& text, int rate, int& samples, wxString& why)
{
    const bool isMilliseconds = text.Contains("ms");
    const wxString number =
        NumberText::RemoveBlanks(NumberText::RemoveAll(text, isMilliseconds ? wxString("ms") : wxString("s")));
    const wxString typed = number + (isMilliseconds ? " ms" : " s");
    double seconds = 0;
    if (!ParseTime(text, seconds))
    {
        why = wxString::Format("%s: \"%s\" is not a time; type seconds (1.5) or milliseconds (250ms)", field.name,
                               NumberText::RemoveBlanks(text));
        return false;
    }
    if (seconds < 0 && !field.allowsNegative)
    {
        why = wxString::Format("%s: %s lies below 0", field.name, typed);
        return false;
    }
    if (!TimeToSamples(seconds, rate, samples) || samples >= field.limit)
    {
        why = wxString::Format("%s: %s lies past %s (%s s)", field.name, typed, field.limitName,
                               NumberText::FormatFixed(SamplesToSeconds(field.limit, rate), 2));
        int asMilliseconds = 0;
        // A bare number may have been meant as milliseconds. At 48000 Hz with a limit of 96000
        // samples, "250" is far too long as seconds, but 0.25 s is 12000 samples and fits, so the
        // message suggests "250ms".
        if (!isMilliseconds && TimeToSamples(seconds / 1000.0, rate, asMilliseconds) && asMilliseconds < field.limit)
            why << wxString::Format("; type %sms for milliseconds", number);
        return false;
    }
    return true;
}

// Both bounds are allowed values. When the number lies outside them, value has already been
// written, so only a true result makes it usable.
bool ReadTypedNumber(const SNumberField& field, const wxString& text, double& value, wxString& why)
{
    const wxString typed = NumberText::RemoveBlanks(text);
    int whole = 0;
    if (field.isWhole ? !NumberText::ParseWholeNumber(typed, whole) : !NumberText::ParseDecimal(typed, value))
    {
        why = wxString::Format("%s: \"%s\" is not a %snumber of %s", field.name, typed, field.isWhole ? "whole " : "",
                               field.unit);
        return false;
    }
    if (field.isWhole)
        value = whole;
    if (value < field.min || value > field.max)
    {
        const auto format = [](double limit) {
            // Whole limits appear without decimals, others with two: 99 and 0.50.
            return limit == std::trunc(limit) ? wxString::Format("%d", ToInt(limit))
                                              : NumberText::FormatFixed(limit, 2);
        };
        why = wxString::Format("%s: %s lies outside %s to %s %s", field.name, typed, format(field.min),
                               format(field.max), field.unit);
        return false;
    }
    return true;
}

bool ParseSeconds(const wxString& text, double& seconds)
{
    const wxString rest = NumberText::RemoveBlanks(NumberText::RemoveAll(text, "s"));
    if (NumberText::ParseDecimal(rest, seconds))
        return true;
    // Even on failure the caller gets the number at the front: "1.5x" gives 1.5 together with
    // false. ParseMilliseconds, in contrast, leaves seconds untouched when it fails.
    seconds = LeadingNumber(rest);
    return false;
}

bool ParseMilliseconds(const wxString& text, double& seconds)
{
    const wxString rest = NumberText::RemoveBlanks(NumberText::RemoveAll(text, "ms"));
    double milliseconds = 0;
    if (!NumberText::ParseDecimal(rest, milliseconds))
        return false;
    seconds = milliseconds / 1000.0;
    return true;
}

bool TimeToSamples(double seconds, int rate, int& samples)
{
    const double value = seconds * rate;
    // The bounds are those of the truncated value: -2147483648.9 still truncates to the lowest
    // int, so the lower bound lies one further out.
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0)
        return false;
    samples = static_cast<int>(value);
    return true;
}

double SamplesToSeconds(double samples, int rate)
{
    return rate > 0 ? samples / rate : 0.0;
}

int SliderOf(double value, double range)
{
    // Written as a negation so that a range that is not a number is caught too, before the
    // division.
    if (!(range > 0))
        return 0;
    return ToInt(SliderMax * value / range + 0.5);
}

// Truncates where SliderOf rounds, so a value sent to the slider and back can come out slightly
// different.
int SliderValue(int position, double range)
{
    return ToInt(position * range / SliderMax);
}

int MinLoopLength(int length, int rate)
{
    if (rate <= 0)
        return std::max(length, 0);
    // Rounded up so that the result is not below the minimum: a minimum of 44.1 samples would
    // become 45. With no usable rate only negative lengths are corrected.
    if (static_cast<double>(length) * 1000.0 / rate < MinLoopMilliseconds)
        return static_cast<int>(std::ceil(rate * static_cast<double>(MinLoopMilliseconds) / 1000.0));
    return length;
}

int CutCrossfade(int crossfade, int loopLength)
{
    return std::min(crossfade, loopLength);
}

// The sum is made in 64 bits. A negative or too large sum is refused with result untouched, while
// a merely short one is raised to the minimum length.
bool StepLoopLength(int length, int delta, int rate, int& result)
{
    const long long stepped = static_cast<long long>(length) + delta;
    if (stepped < 0 || stepped > std::numeric_limits<int>::max())
        return false;
    result = MinLoopLength(static_cast<int>(stepped), rate);
    return true;
}

// Held at 0 only; the loop length as upper limit is the task of CutCrossfade.
int StepCrossfade(int crossfade, int delta)
{
    return ToInt(std::max(0.0, static_cast<double>(crossfade) + delta));
}

// The two sides differ: with a stroke length of 1000, 900 + 200 is held at 1000, but 100 - 200 is
// refused and leaves result alone.
bool StepStop(int stop, int delta, int strokeLength, int& result)
{
    const double stepped = std::min(static_cast<double>(stop) + delta, static_cast<double>(strokeLength));
    if (stepped < 0)
        return false;
    result = ToInt(stepped);
    return true;
}

// The upper limit is the rate, which is one second of samples.
int StepFadeOut(int fadeOut, int delta, int rate)
{
    return ToInt(std::clamp(static_cast<double>(fadeOut) + delta, 0.0, static_cast<double>(std::max(rate, 0))));
}

int StartOfSlider(int position, double begin, double end)
{
    return ToInt(begin + (end - begin) * position / SliderMax);
}

int StepStart(double start, int delta, double begin, double end)
{
    const int stepped = ToInt(start + delta);
    // Before the region's first frame there is no audio of this stroke.
    return std::clamp(stepped, ToInt(std::ceil(begin)), std::max(ToInt(std::ceil(begin)), ToInt(end)));
}

int SliderOfStart(double start, double begin, double end)
{
    return SliderOf(start - begin, end - begin);
}

int AltStartOfSlider(int position, double begin, double start, double loopStart)
{
    const int value = ToInt(begin + (loopStart - begin) * position / SliderMax);
    // The loop start is applied last and so wins if start lies behind it: start 500 and loop start
    // 300 give 300.
    return std::min(std::max(value, ToInt(start)), ToInt(loopStart));
}

int StepAltStart(double altStart, int delta, double start, double loopStart)
{
    int value = ToInt(altStart + delta);
    if (value > ToInt(loopStart))
        value = ToInt(loopStart);
    // Here start is tested last and wins: start 500 and loop start 300 give 500.
    if (value < ToInt(start))
        value = ToInt(start);
    return value;
}

int SliderOfAltStart(double altStart, double begin, double loopStart)
{
    return SliderOf(altStart - begin, loopStart - begin);
}

double HoldAltStart(double altStart, double start, double loopStart, double end)
{
    // A loop start outside start to end is ignored and the end limits instead; the upper bound is
    // thus not below start, as std::clamp requires.
    const double high = loopStart >= start && loopStart <= end ? loopStart : std::max(start, end);
    return std::clamp(altStart, start, high);
}

int VariedLength(int length, int r, double v)
{
    // Length 10000 with r -50 and v 0.2 gives 9000.
    return ToInt(length + length * r * v / 100.0);
}

SPlacement PlaceShortLoop(int start, double span, int end)
{
    SPlacement placement;
    placement.start = start;
    // Start 900 with span 200 and end 1000 moves to 800, so that the span just fits.
    if (end < start + span)
    {
        // A stroke shorter than the span gets its loop from its first sample.
        placement.start = std::max(0, ToInt(end - span));
        placement.isMoved = true;
    }
    return placement;
}

SPlacement PlaceLongLoop(int start, int length, int end)
{
    SPlacement placement{start, std::max(length, 0), false};
    if (static_cast<double>(start) + length > end)
    {
        placement.isMoved = true;
        // Keeps the length and moves the start back: start 900, length 300 and end 1000 give start
        // 699, one sample short of the end.
        placement.start = end - 1 - length;
        if (placement.start < 0)
        {
            // The loop is longer than the stroke, so it is shortened as well: length 2000 with end
            // 1000 becomes 998 from start 1. An empty stroke gets 0 for both.
            placement.length = std::max(end - 2, 0);
            placement.start = std::min(1, std::max(end, 0));
        }
    }
    return placement;
}

int Percent(int done, int count)
{
    // Nothing to do counts as finished, which also avoids a division by zero. Otherwise the
    // percentage is cut, so 2 of 3 give 66.
    if (count <= 0)
        return 100;
    return static_cast<int>(static_cast<double>(done) / count * 100.0);
}

bool ShortLoopDetune(double keyFrequency, int loopLength, int rate, double& cents)
{
    if (!(keyFrequency > 0) || loopLength <= 0 || rate <= 0)
        return false;
    // The logarithm is taken of the number of key periods in the loop: one period gives 0 cents,
    // two give 1200. At 44000 Hz and a 440 Hz key, 100 samples give 0 and 101 about 17.2.
    const double value = 1200.0 * std::log2(keyFrequency * loopLength / rate);
    if (!std::isfinite(value))
        return false;
    cents = value;
    return true;
}

bool LengthAdjustCents(int length, double adjust, double& cents)
{
    // The adjusted length must stay above 0 to have a logarithm.
    if (length <= 0 || !std::isfinite(adjust) || length + adjust <= 0)
        return false;
    cents = 1200.0 * std::log2((length + adjust) / length);
    return std::isfinite(cents);
}

double LengthAdjustOf(int length, double cents)
{
    // The inverse of LengthAdjustCents: 0 cents adjust nothing, and 1200 cents add the whole
    // length once more.
    return length * std::pow(2.0, cents / 1200.0) - length;
}

int RoundHalfAway(double value)
{
    // The cast in ToInt cuts towards zero, so the half is added with the sign of the value: 2.5
    // gives 3 and -2.5 gives -3.
    return value >= 0 ? ToInt(value + 0.5) : ToInt(value - 0.5);
}

bool NoteOfFrequency(double frequency, int& note)
{
    if (!(frequency > 0) || !std::isfinite(frequency))
        return false;
    // 880 Hz gives 69 + 12 = 81. The note is not held to a keyboard range: 7 Hz gives -3.
    note = 69 + RoundHalfAway(12.0 * std::log10(frequency / 440.0) / std::log10(2.0));
    return true;
}

bool IsMismatch(double frequency, int key)
{
    const double keyFrequency = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    // The factors are about 50 cents down and up, half a semitone each way. Key 69 accepts roughly
    // 427.5 to 452.9 Hz.
    return frequency < 0.97153 * keyFrequency || frequency > 1.0293 * keyFrequency;
}

wxString JoinNames(const std::vector<wxString>& names)
{
    wxString text;
    for (const wxString& name : names)
    {
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
}

wxString LoopReport(const std::vector<wxString>& moved, const std::vector<wxString>& noCycle)
{
    wxString text;
    if (!moved.empty())
        text << "Could not apply settings for note(s):\n\n"
             << JoinNames(moved) << "\n\nMoved loops (and altered lengths)...";
    if (!noCycle.empty())
    {
        // The blank line is needed only when the first section is there too.
        if (!text.empty())
            text << "\n\n";
        text << "Could not determine cycle time for note(s):\n\n"
             << JoinNames(noCycle) << "\n\nReverted to nominal loop lengths...";
    }
    return text;
}
} // namespace WaveEdit
