// The stroke player on a real PortAudio stream, played into a file through the test's own ALSA
// configuration, against the same player driven block by block without a device.
#include "Views/StrokePlayer.h"

#include "Model/Stroke/DataContainer.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/AlsaCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
std::string g_capture;

class CAlsaEnvironment : public testing::Environment
{
  public:
    void SetUp() override { g_capture = AlsaCapture::Install(); }
};
[[maybe_unused]] const auto* g_environment = testing::AddGlobalTestEnvironment(new CAlsaEnvironment);

// A decaying chirp at 35002 Hz on both channels, then the playback's end.
class CChirpSource : public CDataContainer
{
  public:
    explicit CChirpSource(int frames) : m_frames(frames) {}
    CDataContainer* Clone() const override { return new CChirpSource(*this); }
    int ReadSample(int, float&, int) override { return 0; }
    void Seek(int, int, bool, bool) override {}
    int Read(float* out, int count) override
    {
        int code = 0;
        for (int i = 0; i < count; ++i, ++m_position)
        {
            const bool inside = m_position < m_frames;
            const double t = m_position / 35002.0;
            const float value = inside ? static_cast<float>(0.8 * std::sin(2 * M_PI * (200 + 800 * t) * t)) : 0.0f;
            out[2 * i] = value;
            out[2 * i + 1] = -value;
            if (!inside)
                code = CStrokeProxy::ReadPlaybackFinished;
        }
        return code;
    }
    int ReadMinMax(float*, double) override { return 0; }
    int GetChannelCount() const override { return 2; }
    int GetLength() const override { return m_frames; }
    int GetSampleRate() const override { return 35002; }
    int GetPeriodLength() const override { return 0; }
    int GetBeginPosition() const override { return 0; }
    float GetPeakLevel() const override { return 1.0f; }
    float GetPeak(int, int) override { return 1.0f; }
    int ToPosition(double position) const override { return static_cast<int>(position); }

  private:
    int m_frames;
    int m_position = 0;
};
} // namespace

TEST(PlayerStreamTest, RealStreamPlaysWhatThePlayerRendersBlockByBlock)
{
    const int device = AlsaCapture::FindDefaultOutput();
    ASSERT_GE(device, 0) << "ALSA default output through the test's configuration";
    std::remove(g_capture.c_str());
    constexpr int Frames = 30000;

    // The reference: the same player on a stream that is not open, driven in 512-frame blocks.
    Ostrel::Audio::CStreamDuplexSpec closedSpec = AlsaCapture::OutputSpec(-1);
    Ostrel::Audio::CStreamDuplex closed(closedSpec, nullptr, -1);
    CChirpSource referenceSource(Frames);
    std::vector<int16_t> reference;
    {
        CStrokePlayer player(&closed, &referenceSource, 0.0, 1.0, 0.9f);
        std::vector<int16_t> block(1024);
        for (int b = 0; b < 120 && !player.IsFinished(); ++b)
        {
            closed.OnBuffer(nullptr, block.data(), 512);
            reference.insert(reference.end(), block.begin(), block.end());
        }
    }

    auto stream = Ostrel::Audio::CreateDuplexStream(AlsaCapture::OutputSpec(device), -1);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(2, stream->GetSampleSize(1));
    CChirpSource source(Frames);
    {
        CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 0.9f);
        ASSERT_EQ(0, stream->Start());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!player.IsFinished() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(player.IsFinished());
        // Once the stroke has ended the stream stops by itself: no audio thread stays busy writing
        // zeros into the device.
        EXPECT_TRUE(player.IsComplete());
        while (stream->IsActive() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(stream->IsActive()) << "the stream still runs after the stroke ended";
        // A finished player has nothing to fade: Stop returns at once.
        player.Stop();
        EXPECT_EQ(0, stream->Abort());
    }
    EXPECT_EQ(nullptr, stream->SetCallback(nullptr)) << "the player removed itself";
    EXPECT_EQ(0, stream->Close());

    // The driver may prime silence first; the pre-roll is silence too. Compare from the first sound.
    const std::vector<int16_t> played = AlsaCapture::ReadCapture(g_capture);
    auto isSound = [](int16_t v) { return v != 0; };
    const auto playedFirst = std::find_if(played.begin(), played.end(), isSound);
    const auto referenceFirst = std::find_if(reference.begin(), reference.end(), isSound);
    ASSERT_NE(reference.end(), referenceFirst);
    const long compare = 2L * 30000;
    ASSERT_GE(played.end() - playedFirst, compare) << "captured " << played.size() << " samples";
    ASSERT_GE(reference.end() - referenceFirst, compare);
    for (long i = 0; i < compare; ++i)
        ASSERT_EQ(referenceFirst[i], playedFirst[i]) << "sample " << i;
}
