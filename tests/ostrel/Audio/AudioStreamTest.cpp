/*
 * Tests how audio stream settings are stored and loaded, and how real streams play, stop and
 * restart. A global environment prepares ALSA and starts the session once, before the first test,
 * while the fixture gives each of its tests a fresh global configuration. Most cases write
 * settings, load them through a specification list and look at the result. The playing tests open
 * the default output with a client whose callback generates a known sample pattern, then check the
 * client's counters or the captured file.
 */
#include "Audio/AudioStream.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace Ostrel::Audio;

namespace
{
// PortAudio reads the ALSA configuration once, when the session starts: every test of this
// program plays into a file through ALSA's "file" plug-in over its null device, so no sound card
// is needed and what was played can be compared.
class CAlsaFileEnvironment : public testing::Environment
{
  public:
    // The order matters: the ALSA configuration has to be on disk and HOME has to point at it
    // before GetSession starts PortAudio. The temporary ofstream is closed at the end of its
    // statement, so the text is complete by then.
    void SetUp() override
    {
        m_home = std::make_unique<CTempDir>();
        m_capture = *m_home / "capture.raw";
        std::ofstream(*m_home / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \""
                                             << m_capture << "\"\n  format \"raw\"\n}\n";
        setenv("HOME", m_home->Path().c_str(), 1);
        GetSession();
    }
    static std::string CapturePath() { return s_instance->m_capture; }
    static CAlsaFileEnvironment* s_instance;

  private:
    std::unique_ptr<CTempDir> m_home;
    std::string m_capture;
};
CAlsaFileEnvironment* CAlsaFileEnvironment::s_instance = nullptr;

// Runs during static initialisation, so the environment is registered before the tests are run.
// Only that side effect is wanted, hence maybe_unused. GoogleTest owns the registered object and
// deletes it, so s_instance must not be deleted.
[[maybe_unused]] const auto* g_environment = []
{
    auto* environment = new CAlsaFileEnvironment;
    CAlsaFileEnvironment::s_instance = environment;
    return testing::AddGlobalTestEnvironment(environment);
}();

class CConfigFixture : public testing::Test
{
  protected:
    void SetUp() override
    {
        wxStringInputStream empty("");
        m_config = new wxFileConfig(empty);
        // Set returns the configuration that was active before, and the caller has to delete it.
        // The new one now belongs to the global slot; m_config only points to it.
        delete wxConfigBase::Set(m_config);
    }
    // Takes the test's configuration out of the global slot and deletes it, which leaves m_config
    // dangling until the next test's own fixture object.
    void TearDown() override { delete wxConfigBase::Set(nullptr); }

    // Returns the index of the first device named "default" that has output channels for stereo,
    // or -1 when there is none.
    int FindDefaultOutput() const
    {
        CSession& session = GetSession();
        for (int i = 0; i < session.GetDeviceCount(); ++i)
            if (session[i].GetName() == "default" && session[i].HasChannels(1, 2))
                return i;
        return -1;
    }
    // A 16-bit stereo stream on ALSA's default output (into the capture file), 512-frame buffers.
    std::unique_ptr<CStreamDuplex> OpenDefaultOutput() const
    {
        const int device = FindDefaultOutput();
        EXPECT_GE(device, 0);
        CStreamDuplexSpec streamSpec;
        streamSpec.m_output.device = device;
        streamSpec.m_output.channels = 2;
        streamSpec.m_bufferFrames = 512;
        // EXPECT_GE records a failure but does not leave the function, so a missing device has to
        // be caught here again. Callers must check for null.
        return device < 0 ? nullptr : CreateDuplexStream(streamSpec, -1);
    }

    wxFileConfig* m_config = nullptr;
};

// The callback runs outside the test's thread, so the values both sides use are atomic. m_next is
// plain because only OnBuffer touches it.
class CRecordingClient : public ICallback
{
  public:
    void OnBuffer(CStreamBase*, const void*, void* output, unsigned long frames) override
    {
        auto* samples = static_cast<int16_t*>(output);
        // Two samples per frame for stereo. The values run 1 to 30000 and start over (29999 gives
        // 30000, 30000 gives 1), so they fit 16 bits and are never 0, which lets a test tell them
        // from silence.
        for (unsigned long i = 0; i < frames * 2; ++i)
            samples[i] = static_cast<int16_t>(m_next++ % 30000 + 1);
        m_frames += frames;
    }
    void OnFinished(CStreamBase*) override { m_finished = true; }

    bool IsComplete() const override { return m_completeAfter > 0 && m_frames >= m_completeAfter; }

    std::atomic<unsigned long> m_frames{0};
    std::atomic<bool> m_finished{false};
    unsigned m_next = 0;
    // The client has nothing more to play once this many frames were asked for; 0: never.
    std::atomic<unsigned long> m_completeAfter{0};
};
} // namespace

TEST_F(CConfigFixture, EmptyConfigurationGivesNoStream)
{
    CStreamDuplexSpecList list;
    list.Load();
    EXPECT_EQ(0u, list.GetCount());
    EXPECT_EQ(nullptr, CreateDefaultDuplexStream());
}

TEST_F(CConfigFixture, SpecificationListShapes)
{
    struct SCase
    {
        long inputs;
        long outputs;
        size_t specs;
        int firstInputChannels;
    };
    // One input and one output share a single specification, but two inputs and one output give
    // three. Only the counts are written, so loading also has to cope with entries that have no
    // names or channels.
    const SCase cases[] = {{1, 1, 1, 1}, {0, 1, 1, 0}, {2, 1, 3, 1}, {0, 0, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.inputs << " in, " << c.outputs << " out");
        m_config->Write("/Audio/In/InCnt", c.inputs);
        m_config->Write("/Audio/Out/OutCnt", c.outputs);
        CStreamDuplexSpecList list;
        list.Load();
        ASSERT_EQ(c.specs, list.GetCount());
        if (c.specs > 0 && c.inputs == 0)
        {
            EXPECT_EQ(-1, list[0].m_input.device);
            EXPECT_EQ(0, list[0].m_input.channels);
        }
    }
}

TEST_F(CConfigFixture, OutputOnlySpecificationStillWritesInputEntry)
{
    CStreamDuplexSpec streamSpec;
    streamSpec.m_input.device = -1;
    streamSpec.m_input.channels = 1;
    streamSpec.m_output.device = -1;
    streamSpec.m_output.channels = 2;
    streamSpec.m_sampleRate = 48000;
    CStreamDuplexSpecList list;
    list.Add(streamSpec);
    list.Save();
    // The fallback of -1 makes a missing key fail, so the 0 must really have been stored. Neither
    // direction has a device, so neither is counted, yet their entries are still written.
    EXPECT_EQ(0, m_config->ReadLong("/Audio/In/InCnt", -1));
    EXPECT_EQ(0, m_config->ReadLong("/Audio/Out/OutCnt", -1));
    EXPECT_EQ("<no device>", m_config->Read("/Audio/In/Name_00", ""));
    EXPECT_EQ("---", m_config->Read("/Audio/In/API_00", ""));
    EXPECT_EQ("48000", m_config->Read("/Audio/Common/Rate", ""));
    EXPECT_EQ(2, m_config->ReadLong("/Audio/Out/Channels_02", 2)) << "entries are numbered with two digits";
    EXPECT_EQ(2, m_config->ReadLong("/Audio/Out/Channels_00", -1));
}

TEST_F(CConfigFixture, UnknownDeviceLoadsAsNone)
{
    m_config->Write("/Audio/Out/OutCnt", 1L);
    m_config->Write("/Audio/Out/Name_00", "A device that is gone");
    m_config->Write("/Audio/Out/API_00", "ALSA");
    CStreamDuplexSpecList list;
    list.Load();
    ASSERT_EQ(1u, list.GetCount());
    EXPECT_EQ(-1, list[0].m_output.device);
    EXPECT_EQ(0, CheckFormat(list[0])) << "no device set is not a format error";
    EXPECT_EQ(nullptr, CreateDuplexStream(list[0], -1)) << "a stream without any direction cannot open";
}

TEST_F(CConfigFixture, DeviceRoundTripsThroughConfiguration)
{
    const int device = FindDefaultOutput();
    ASSERT_GE(device, 0) << "ALSA default output through the test's configuration";
    CStreamDuplexSpec streamSpec;
    streamSpec.m_output.device = device;
    streamSpec.m_output.channels = 2;
    streamSpec.m_output.ApplyLatencyMode(false);
    CStreamDuplexSpecList list;
    list.Add(streamSpec);
    list.Save();
    CStreamDuplexSpecList loaded;
    loaded.Load();
    ASSERT_EQ(1u, loaded.GetCount());
    EXPECT_EQ(device, loaded[0].m_output.device);
    EXPECT_EQ(2, loaded[0].m_output.channels);
    // The latency passes through the stored configuration, so it is compared with a tolerance and
    // not exactly.
    EXPECT_NEAR(streamSpec.m_output.suggestedLatency, loaded[0].m_output.suggestedLatency, 1e-6);
}

TEST_F(CConfigFixture, DefaultStreamPlaysSixteenBitWhateverTheSettingsSay)
{
    const int device = FindDefaultOutput();
    ASSERT_GE(device, 0);
    CStreamDuplexSpec streamSpec;
    streamSpec.m_output.device = device;
    streamSpec.m_output.channels = 2;
    streamSpec.m_output.sampleFormat = paInt8; // a damaged or foreign settings file
    // ALSA's null device accepts any buffer; a small one keeps the test quick under the sanitizer.
    streamSpec.m_output.ApplyLatencyMode(false);
    streamSpec.m_bufferFrames = 512;
    CStreamDuplexSpecList list;
    list.Add(streamSpec);
    list.Save();
    auto stream = CreateDefaultDuplexStream();
    ASSERT_NE(nullptr, stream);
    // Two bytes per sample shows that 16-bit output was chosen over the stored paInt8, which would
    // give 1.
    EXPECT_EQ(2, stream->GetSampleSize(1));
    EXPECT_EQ(2, stream->GetChannelCount(1));
}

TEST_F(CConfigFixture, RealStreamPlaysIntoTheCaptureFile)
{
    std::remove(CAlsaFileEnvironment::CapturePath().c_str());
    auto stream = OpenDefaultOutput();
    ASSERT_NE(nullptr, stream);
    CRecordingClient client;
    EXPECT_EQ(nullptr, stream->SetCallback(&client));
    ASSERT_EQ(0, stream->Start());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls with a deadline, so a stream that never calls back fails the frame count below after
    // ten seconds and does not hang the program.
    while (client.m_frames < 44100 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(0, stream->Abort());
    // SetCallback returns the client it replaces. The client is declared after the stream and is
    // destroyed first, so it is detached, once Abort has stopped playback, before it goes out of
    // scope.
    EXPECT_EQ(&client, stream->SetCallback(nullptr));
    EXPECT_EQ(0, stream->Close());
    ASSERT_GE(client.m_frames.load(), 44100u);

    // The driver may prime its buffers with silence before the first callback's samples.
    std::ifstream in(CAlsaFileEnvironment::CapturePath(), std::ios::binary);
    // 44100 samples are 22050 stereo frames, half of what was requested at least. A shorter file
    // only shrinks the vector, and the check for 4096 samples after the silence then decides.
    std::vector<int16_t> played(44100);
    in.read(reinterpret_cast<char*>(played.data()), static_cast<std::streamsize>(played.size() * 2));
    played.resize(static_cast<size_t>(in.gcount() / 2));
    const auto first = std::find_if(played.begin(), played.end(), [](int16_t v) { return v != 0; });
    ASSERT_GE(played.end() - first, 4096);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(static_cast<int16_t>(i % 30000 + 1), first[static_cast<long>(i)]) << i;
}

// A client that has played everything stops the stream: no further callbacks, OnFinished, and the
// stream starts again for the next playback.
TEST_F(CConfigFixture, StreamStopsWhenItsClientIsComplete)
{
    auto stream = OpenDefaultOutput();
    ASSERT_NE(nullptr, stream);
    CRecordingClient client;
    client.m_completeAfter = 4096;
    stream->SetCallback(&client);
    // Waits at most ten seconds and returns whether the stream stopped, so a stream that keeps
    // running becomes a test failure.
    auto waitUntilInactive = [&]
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stream->IsActive() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !stream->IsActive();
    };
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE(round);
        // Cleared before Start, so the second round cannot pass on the OnFinished of the first.
        client.m_finished = false;
        ASSERT_EQ(0, stream->Start());
        ASSERT_TRUE(waitUntilInactive()) << "the stream still runs for a complete client";
        const unsigned long frames = client.m_frames;
        EXPECT_GE(frames, client.m_completeAfter.load());
        // Leaves time for a late callback to show itself; the frame count must not move during the
        // pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(frames, client.m_frames.load()) << "no callback after the stream stopped";
        EXPECT_TRUE(client.m_finished);
        // m_frames is never reset, so the limit has to move up with it. With the old limit the
        // client would already be complete when the second round starts.
        client.m_completeAfter = frames + 4096;
    }
    stream->SetCallback(nullptr);
    EXPECT_EQ(0, stream->Close());
}

TEST(AudioStream, SampleSizes)
{
    struct SCase
    {
        unsigned long format;
        int bytes;
    };
    const SCase cases[] = {{paFloat32, 4}, {paInt32, 4}, {paInt24, 3}, {paInt16, 2}, {paInt8, 1}};
    for (const auto& c : cases)
    {
        CStreamDuplexSpec streamSpec;
        streamSpec.m_output.device = -1;
        streamSpec.m_input.sampleFormat = c.format;
        streamSpec.m_output.sampleFormat = c.format;
        // The stream is built directly and does not open, yet it must still report the sample size
        // of its specification for input (0) and output (1). The failed opening is what leaves the
        // error checked at the end.
        CStreamDuplex stream(streamSpec, nullptr, -1);
        EXPECT_FALSE(stream.IsOpen());
        EXPECT_EQ(c.bytes, stream.GetSampleSize(0)) << c.format;
        EXPECT_EQ(c.bytes, stream.GetSampleSize(1)) << c.format;
    }
    EXPECT_NE(0, GetLastError());
}

TEST_F(CConfigFixture, StoredNumbersMustBeFinite)
{
    struct SCase
    {
        const char* text;
        double expected;
    };
    // The 0.5 results are the fallback passed to ReadConfigDouble. Text that parses to NaN or
    // infinity, overflows like 1e999 or uses a decimal comma must give that fallback. The expected
    // values are exact in binary, so plain equality works.
    const SCase cases[] = {{"0.25", 0.25}, {"1e3", 1000.0}, {"nan", 0.5}, {"-inf", 0.5},
                           {"inf", 0.5},   {"1e999", 0.5},  {"", 0.5},    {"0,25", 0.5}};
    for (const SCase& c : cases)
    {
        m_config->Write("/AudioLevel", wxString(c.text));
        EXPECT_EQ(Ostrel::Audio::ReadConfigDouble("/AudioLevel", 0.5), c.expected) << c.text;
    }
}
