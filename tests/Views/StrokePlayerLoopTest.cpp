// A looped stroke played through the player as the main view plays it, without a sound card: the
// level of the loop after the stroke's end against the tone's and against the model's own rendering.
#include "Views/StrokePlayer.h"

#include "Model/Analysis/AutoLoop.h"
#include "Model/Stroke/StrokeFixture.h"
#include "Views/UnopenedStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace StrokeTest;
using PlayerTest::MakeStream;

namespace
{
constexpr int FileRate = 44100;
constexpr double StreamRate = 44100.0;
constexpr double Tone = 220.0;

// A copy of the proxy in playback mode from the start, with the loop on, read as the main view
// reads it for the player.
std::unique_ptr<CStrokeProxy> StartLoopedPlayback(const CStrokeProxy& source)
{
    auto proxy = std::make_unique<CStrokeProxy>(source);
    proxy->SetOutputChannels(2);
    proxy->SetIgnoreOffsetRamp(1);
    proxy->SetIgnoreLoop(0);
    proxy->SetReadMode(CStrokeProxy::ReadModeCrossfade);
    proxy->SetRawPositions(0);
    proxy->StartPlayback(-1, 0, -1, true, nullptr);
    return proxy;
}

// Plays the stroke with its loop on through a player, as the main view sets its proxy up, and
// keeps the left channel in units of the player's full scale (16384 at level and gain 1).
std::vector<float> PlayLooped(const CStrokeProxy& source, double seconds)
{
    const auto play = StartLoopedPlayback(source);
    auto stream = MakeStream();
    CStrokePlayer player(stream.get(), play.get(), 0.0, 1.0, 1.0f);
    constexpr int Block = 512;
    std::vector<int16_t> buffer(Block * 2);
    std::vector<float> left;
    while (static_cast<double>(left.size()) < seconds * StreamRate)
    {
        stream->OnBuffer(nullptr, buffer.data(), Block);
        for (int i = 0; i < Block; ++i)
            left.push_back(static_cast<float>(buffer[2 * i]) / 16384.0f);
    }
    EXPECT_FALSE(player.IsFinished());
    return left;
}

// The model's own rendering of the same playback: the proxy read in playback mode, left channel.
std::vector<float> RenderLooped(const CStrokeProxy& source, double seconds)
{
    const auto model = StartLoopedPlayback(source);
    const size_t frames = static_cast<size_t>(seconds * model->GetSampleRate());
    std::vector<float> rendered(frames * 2);
    for (size_t done = 0; done < frames;)
    {
        const int n = static_cast<int>(std::min<size_t>(4096, frames - done));
        EXPECT_EQ(CStrokeProxy::ReadOk, model->Read(&rendered[done * 2], n));
        done += static_cast<size_t>(n);
    }
    std::vector<float> left(frames);
    for (size_t i = 0; i < frames; ++i)
        left[i] = rendered[2 * i];
    return left;
}

// The level of a span given in seconds of a sound at a rate.
double Level(const std::vector<float>& sound, double rate, double from, double to)
{
    const auto first = static_cast<size_t>(from * rate);
    const auto last = std::min(sound.size(), static_cast<size_t>(to * rate));
    EXPECT_LT(first + 1000, last);
    double sum = 0;
    for (size_t i = first; i < last; ++i)
        sum += static_cast<double>(sound[i]) * sound[i];
    return std::sqrt(sum / static_cast<double>(last - first));
}

// A 1 s stroke of a 220 Hz tone (amplitude 0.5) in a file with 0.2 s of silence on each side.
class StrokePlayerLoopTest : public CMonoStrokeTest
{
  protected:
    static constexpr double Lead = 0.2;
    static constexpr double StrokeSeconds = 1.0;

    std::unique_ptr<CStrokeProxy> MakeTone()
    {
        const int frames = static_cast<int>((Lead + StrokeSeconds + 0.2) * FileRate);
        const auto samples = Signal(frames, 1,
                                    [](int f, int)
                                    {
                                        const double t = static_cast<double>(f) / FileRate - Lead;
                                        return t >= 0 && t < StrokeSeconds ? 0.5 * std::sin(2 * M_PI * Tone * t) : 0.0;
                                    });
        return MakeMonoProxy(samples, FileRate,
                             [](CCommonStroke& stroke)
                             {
                                 stroke.m_start = Lead * FileRate;
                                 stroke.m_startSecondary = stroke.m_start;
                                 stroke.m_end = (Lead + StrokeSeconds) * FileRate;
                                 stroke.m_stop = stroke.m_end;
                                 stroke.m_pitch = Tone;
                             });
    }
};
} // namespace

// The sound after the stroke's end comes from the loop alone: it keeps the tone's level in the
// player's output as in the model's rendering, for short loops found by the search (as the loop page
// sets them) and long loops of whole periods with each crossfade shape.
TEST_F(StrokePlayerLoopTest, LoopAfterTheStrokesEndKeepsTheTonesLevel)
{
    const struct
    {
        const char* name;
        bool shortLoop;
        int shortCrossfade; // percent
        int cycles;
        int longShape;
        // The log curves weigh both sides of the crossfade above one half at its middle: on a tone
        // that matches itself across the loop they raise the level there.
        bool raisesLevel;
    } cases[] = {
        {"short, no crossfade", true, 0, 2, 0, false},
        {"short, 25 % crossfade", true, 25, 2, 0, false},
        {"short, 10 % crossfade, 5 cycles", true, 10, 5, 0, false},
        {"long, linear", false, 0, 0, 0, false},
        {"long, log 1", false, 0, 0, 1, true},
        {"long, log 2", false, 0, 0, 2, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto page = MakeTone();
        CCommonStroke& stroke = *m_stroke;
        stroke.m_loopEnabled = true;
        stroke.m_shortLoopEnabled = c.shortLoop;
        stroke.m_loopStart = (Lead + 0.5) * FileRate;
        if (c.shortLoop)
        {
            stroke.m_loopXFadeShort = c.shortCrossfade;
            stroke.m_loopCyclesShort = c.cycles;
            page->UpdateRate();
            ASSERT_EQ(CAutoLoop::Measured, CAutoLoop(*page, true, c.cycles, 0).GetStatus());
        }
        else
        {
            // 88 periods, with a 0.1 s crossfade.
            stroke.m_loopLengthLong = 0.4 * FileRate;
            stroke.m_loopXFadeLengthLong = 0.1 * FileRate;
            stroke.m_loopXFModeLong = c.longShape;
            page->UpdateRate();
        }
        // The page's graphs read it, which computes the short loop's offset.
        page->Seek(-1, 0, true, true);

        const double rate = page->GetSampleRate();
        const double strokeSeconds = page->GetLength() / rate;
        const double seconds = strokeSeconds + 0.65;
        const std::vector<float> played = PlayLooped(*page, seconds);
        const std::vector<float> rendered = RenderLooped(*page, seconds);
        // The player's output is late by its pre-roll (under 0.1 s); the spans leave room for it.
        // The loop's span is 0.4 s, one long loop, so that it holds one crossfade in both sounds.
        const double tone = Level(played, StreamRate, 0.3, 0.5);
        const double looped = Level(played, StreamRate, strokeSeconds + 0.2, strokeSeconds + 0.6);
        const double modelTone = Level(rendered, rate, 0.3, 0.5);
        const double modelLooped = Level(rendered, rate, strokeSeconds + 0.2, strokeSeconds + 0.6);
        EXPECT_NEAR(0.5 / std::sqrt(2.0), modelTone, 0.01);
        if (c.raisesLevel)
            EXPECT_GT(modelLooped / modelTone, 1.0) << modelTone << " " << modelLooped;
        else
            EXPECT_NEAR(1.0, modelLooped / modelTone, 0.03) << modelTone << " " << modelLooped;
        EXPECT_NEAR(modelLooped / modelTone, looped / tone, 0.02) << tone << " " << looped;
    }
}
