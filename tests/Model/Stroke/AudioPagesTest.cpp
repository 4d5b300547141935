// The decoded samples of a file are held once, in pages shared by every stroke cut from it; pages
// that do not fit in memory are refused with the reason, and a file changed on disk is read anew.
#include "Model/Stroke/AudioPages.h"

#include "Model/Stroke/StrokeFixture.h"

using namespace StrokeTest;

namespace
{
constexpr int Rate = 44100;
constexpr int Channels = 2;
constexpr int64_t Frames = 3 * CAudioPages::PageFrames + 5000;
constexpr int64_t FileBytes = Frames * Channels * 4;

class AudioPagesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_path = m_dir / "take.wav";
        WriteFloatWav(
            m_path, Signal(static_cast<int>(Frames), Channels, [](int f, int c) { return (f % 100) * 0.01 - c * 0.5; }),
            Channels, Rate);
        m_before = CAudioPages::GetBytesHeld();
    }
    void TearDown() override { CAudioPages::SetMemoryLimit(-1); }

    // A stroke over [begin, end) of the file.
    StrokePtr Cut(double begin, double end)
    {
        StrokePtr stroke = MakeStroke(static_cast<int>(end), Rate);
        stroke->m_begin = stroke->m_start = begin;
        stroke->m_end = stroke->m_stop = end;
        return stroke;
    }

    CTempDir m_dir;
    std::string m_path;
    int64_t m_before = 0;
};
} // namespace

TEST_F(AudioPagesTest, StrokesCutFromAFileHoldOneCopyOfItsSamples)
{
    StrokePtr whole = Cut(0, Frames);
    auto wholeProxy = std::make_unique<CStrokeProxy>(whole.get(), m_path);
    ASSERT_TRUE(wholeProxy->IsLoaded());
    EXPECT_EQ(FileBytes, CAudioPages::GetBytesHeld() - m_before);
    // Strokes inside the file take nothing more, whatever they span.
    StrokePtr middle = Cut(CAudioPages::PageFrames + 100, 2 * CAudioPages::PageFrames + 100);
    CStrokeProxy middleProxy(middle.get(), m_path);
    StrokePtr tail = Cut(Frames - 3000, Frames);
    CStrokeProxy tailProxy(tail.get(), m_path);
    EXPECT_EQ(FileBytes, CAudioPages::GetBytesHeld() - m_before);
    EXPECT_EQ(0, middleProxy.GetLoadStatus());
    // Without the whole-file stroke only the pages of the cut strokes stay: the second and third
    // page for the middle one, the last (short) page for the tail.
    wholeProxy.reset();
    EXPECT_EQ((2 * CAudioPages::PageFrames + 5000) * Channels * 4, CAudioPages::GetBytesHeld() - m_before);
    // What they read is the file's own samples.
    middleProxy.SetRawPositions(1);
    middleProxy.SetIgnoreRelease(1);
    float value = 0;
    middleProxy.Seek(1, 50, true, false);
    (void)middleProxy.Read(&value, 1);
    EXPECT_NEAR(((CAudioPages::PageFrames + 150) % 100) * 0.01 - 0.5, value, 0.05);
}

TEST_F(AudioPagesTest, SamplesThatDoNotFitInMemoryAreRefusedWithTheReason)
{
    CAudioPages::SetMemoryLimit(FileBytes / 2);
    StrokePtr whole = Cut(0, Frames);
    CStrokeProxy refused(whole.get(), m_path);
    EXPECT_FALSE(refused.IsLoaded());
    EXPECT_EQ(0, CAudioPages::GetBytesHeld() - m_before);
    EXPECT_NE(wxString::npos, refused.GetLoadProblem().find("not enough memory")) << refused.GetLoadProblem();
    EXPECT_NE(wxString::npos, refused.GetLoadProblem().find("MB")) << refused.GetLoadProblem();
    float value = 1;
    refused.Seek(0, 100, true, false);
    EXPECT_EQ(CStrokeProxy::ReadNothing, refused.Read(&value, 1));
    EXPECT_EQ(0.0f, value);
    // A stroke of a page's length still fits.
    StrokePtr part = Cut(0, 1000);
    CStrokeProxy fits(part.get(), m_path);
    EXPECT_TRUE(fits.IsLoaded());
    CAudioPages::SetMemoryLimit(-1);
    CStrokeProxy loaded(whole.get(), m_path);
    EXPECT_TRUE(loaded.IsLoaded());
}

TEST_F(AudioPagesTest, AFileChangedOnDiskIsReadAnew)
{
    StrokePtr stroke = Cut(0, 1000);
    CStrokeProxy before(stroke.get(), m_path);
    WriteFloatWav(m_path, Signal(2000, Channels, [](int, int) { return 0.25; }), Channels, Rate);
    CStrokeProxy after(stroke.get(), m_path);
    for (CStrokeProxy* proxy : {&before, &after})
    {
        proxy->SetRawPositions(1);
        proxy->SetIgnoreRelease(1);
    }
    float old = 0;
    float now = 0;
    before.Seek(0, 550, true, false);
    (void)before.Read(&old, 1);
    after.Seek(0, 550, true, false);
    (void)after.Read(&now, 1);
    EXPECT_NEAR(0.5, old, 0.05);
    EXPECT_NEAR(0.25, now, 0.01);
}

namespace
{
int g_figureReads = 0;
// The system's figure: the program's reserve and one page of the file more.
int64_t CountedFigure()
{
    ++g_figureReads;
    return (int64_t(256) << 20) + CAudioPages::PageFrames * Channels * 4;
}
} // namespace

// In a batch the system's figure is read once; what is decoded meanwhile is taken off it, and a file
// is looked at on disk once. Outside a batch each request reads the figure and the file anew.
TEST_F(AudioPagesTest, ABatchReadsTheMemoryFigureOnceAndCountsWhatItDecodes)
{
    CAudioPages::SetAvailableMemorySource(CountedFigure);
    const int64_t page = CAudioPages::PageFrames * Channels * 4;
    EXPECT_EQ(page, CAudioPages::GetMemoryAvailable());
    EXPECT_EQ(page, CAudioPages::GetMemoryAvailable());
    EXPECT_EQ(2, g_figureReads);
    {
        const CAudioPages::CBatch batch;
        g_figureReads = 0;
        StrokePtr first = Cut(0, 1000);
        CStrokeProxy firstProxy(first.get(), m_path);
        EXPECT_TRUE(firstProxy.IsLoaded());
        EXPECT_EQ(0, CAudioPages::GetMemoryAvailable());
        // Another page no longer fits; one held already does.
        StrokePtr second = Cut(CAudioPages::PageFrames, CAudioPages::PageFrames + 1000);
        CStrokeProxy secondProxy(second.get(), m_path);
        EXPECT_FALSE(secondProxy.IsLoaded());
        StrokePtr again = Cut(100, 900);
        // A file changed within the batch counts as unchanged: its pages stay those first read.
        WriteFloatWav(m_path, Signal(2000, Channels, [](int, int) { return 0.25; }), Channels, Rate);
        CStrokeProxy againProxy(again.get(), m_path);
        EXPECT_TRUE(againProxy.IsLoaded());
        EXPECT_EQ(1, g_figureReads);
    }
    StrokePtr after = Cut(0, 1000);
    CStrokeProxy afterProxy(after.get(), m_path);
    EXPECT_TRUE(afterProxy.IsLoaded());
    EXPECT_EQ(2, g_figureReads);
    CAudioPages::SetAvailableMemorySource(nullptr);
    CAudioPages::TakeRefusals();
}
