/*
 * Gives encoder tests a project document whose strokes have computed sound instead of recorded
 * audio, and the means to check what was encoded. AddStroke puts a stroke in the document and
 * files its sound in the fake source under the stroke's global id, which is how Open finds it
 * again. The report keeps what it is told and can ask for a cancel at a chosen gauge call. For the
 * output, ExpectEncoderContainer checks the frame of a file and hands back the payload, and
 * ExpectSampleDecodes compares a decoded sample block with the same sound scaled afresh.
 */
#pragma once

#include "Codec/CSmpInputMemory.h"
#include "Encode/EncodeAudioSource.h"
#include "Encode/EncodeProgress.h"
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/Instrument.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "common/SampleBlockReader.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The panel and log of the encode view, recorded.
class CFakeReport : public IEncodeReport
{
  public:
    bool SetGauge(int percent) override
    {
        // Stored before the test below, so the size already counts this call. With m_cancelAtGauge
        // at 0 the first call returns true, with 2 the third, and so does each later one; -1 turns
        // cancelling off.
        m_gauges.push_back(percent);
        return m_cancelAtGauge >= 0 && static_cast<int>(m_gauges.size()) > m_cancelAtGauge;
    }
    void SetLabel(const wxString& text) override { m_labels.push_back(text.ToStdString()); }
    void SetInstrumentSize(const wxString& text) override { m_sizes.push_back(text.ToStdString()); }
    void AppendLog(const wxString& text) override { m_log += text.ToStdString(); }

    std::vector<int> m_gauges;
    std::vector<std::string> m_labels;
    std::vector<std::string> m_sizes;
    std::string m_log;
    int m_cancelAtGauge = -1; // the panel reports Cancel from this gauge call on (0-based count)
};

// Synthetic stroke sound: frames of a function, with the loop and skip-attack given in frames.
struct SFakeStroke
{
    int channels = 1;
    int depth = 16;
    int playLength = 2000;
    int skipAttack = 0;
    // With the default play length of 2000 this leaves 127 frames from the loop start to the end.
    int loopStart = 1873; // the stop when the stroke does not loop
    // Must give the same value whenever it is asked for the same frame and channel, because Scaled
    // computes the sound a second time for comparison. The default ignores the channel, so a
    // stereo stroke gets two equal channels.
    std::function<float(int frame, int channel)> wave = [](int f, int) { return 0.5f * std::sin(f * 0.05f); };
};

class CFakeStrokeAudio : public IEncodeStrokeAudio
{
  public:
    explicit CFakeStrokeAudio(const SFakeStroke& stroke) : m_stroke(stroke) {}
    int GetChannelCount() const override { return m_stroke.channels; }
    int GetPlayLength() const override { return m_stroke.playLength; }
    int GetSampleRate() const override { return 35002; }
    int GetFileBitDepth() const override { return m_stroke.depth; }
    int GetSkipAttackStart() const override { return m_stroke.skipAttack; }
    int GetLoopStart() const override { return m_stroke.loopStart; }
    // A negative channel selects all channels interleaved, otherwise just the one given. The two
    // flags have no effect here.
    void Seek(int channel, int position, bool, bool) override
    {
        m_channel = channel;
        m_position = position;
    }
    // The count is in frames, not floats. With all channels of a stereo stroke, a read of 3 frames
    // from position 10 writes 6 floats: both channels of frame 10, then of 11, then of 12. The
    // position moves on, so the next read continues there. Nothing stops or wraps at the play
    // length; the wave function is simply asked for later frames.
    int Read(float* out, int count) override
    {
        for (int i = 0; i < count; ++i, ++m_position)
        {
            if (m_channel < 0)
                for (int c = 0; c < m_stroke.channels; ++c)
                    *out++ = m_stroke.wave(m_position, c);
            else
                *out++ = m_stroke.wave(m_position, m_channel);
        }
        return 0;
    }

  private:
    SFakeStroke m_stroke;
    int m_channel = 0;
    int m_position = 0;
};

class CFakeAudioSource : public IEncodeAudioSource
{
  public:
    std::unique_ptr<IEncodeStrokeAudio> Open(CCommonStroke& stroke, wxString& problem) override
    {
        // Counted before the lookup, so a stroke without a sound counts too.
        ++m_opens;
        auto found = m_strokes.find(stroke.m_globalID);
        if (found == m_strokes.end())
        {
            problem = "no sound";
            return nullptr;
        }
        // The stroke audio holds its own copy of the sound, so later changes to the map do not
        // reach one that is already open.
        return std::make_unique<CFakeStrokeAudio>(found->second);
    }
    std::map<int, SFakeStroke> m_strokes;
    int m_opens = 0; // strokes whose sound was asked for
};

// The document needs no audio of its own here: the encoder reads the fake source.
class CSilentAudioAccess : public IAudioAccess
{
  public:
    // Answers the same for every path without opening it, so the document's audio file can be a
    // mere name.
    bool ReadWaveHeader(const wxString&, int& sampleRate, int& frameCount) override
    {
        sampleRate = 44100;
        frameCount = 100000;
        return true;
    }
    void PreloadStroke(CCommonStroke&) override {}
    void ClearStrokeCache() override {}
    double EstimatePitch(CCommonStroke&) override { return 440.0; }
    CStrokeProxy* GetStrokeProxy(CCommonStroke&) override { return nullptr; }
    CStrokeProxy* CopyStrokeProxy(const CStrokeProxy&) override { return nullptr; }
    void DeleteStrokeProxy(CStrokeProxy*) override {}
};

// A file that cannot be opened gives an empty vector, which the size check in
// ExpectEncoderContainer then reports.
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CRC-16, polynomial 0x1021, most significant bit first, from 0xFFFF, bit by bit.
inline uint16_t ReferenceCrc(const uint8_t* data, size_t size)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i)
    {
        // The byte goes into the upper half because bits leave at the top. In the loop below the
        // cast drops the bit shifted out: 0x8000 becomes 0x10000, then 0x11021 after the XOR, and
        // 0x1021 is kept.
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

// Checks the BIN container of an encoder file and returns its payload.
inline std::vector<uint8_t> ExpectEncoderContainer(const std::string& path, const std::string& type)
{
    const std::vector<uint8_t> file = ReadBytes(path);
    EXPECT_GE(file.size(), 26u) << path;
    // EXPECT_GE only records the failure, so this return keeps the code below from reading past a
    // short file. 26 is the 24 byte header plus the 2 byte CRC; a file of just that size has an
    // empty payload.
    if (file.size() < 26)
        return {};
    // Filled with zeros first, so a type shorter than four characters is padded with them. The
    // type may have at most four characters.
    char typeTag[4] = {};
    std::copy(type.begin(), type.end(), typeTag);
    const std::vector<uint8_t> header(file.begin(), file.begin() + 24);
    const std::vector<uint8_t> expected = {'C',
                                           'B',
                                           'I',
                                           'N',
                                           0,
                                           0,
                                           0,
                                           0,
                                           static_cast<uint8_t>(typeTag[0]),
                                           static_cast<uint8_t>(typeTag[1]),
                                           static_cast<uint8_t>(typeTag[2]),
                                           static_cast<uint8_t>(typeTag[3]),
                                           0xFF,
                                           0xFF,
                                           0xFF,
                                           0xFF,
                                           0xFF,
                                           0xFF,
                                           0xFF,
                                           0xFF,
                                           8,
                                           0,
                                           0,
                                           0};
    EXPECT_EQ(header, expected) << path;
    // The CRC covers the header and the payload, all but the last two bytes, and is stored low
    // byte first: 0x1234 would be 34 12 at the end of the file.
    const uint16_t crc = ReferenceCrc(file.data(), file.size() - 2);
    EXPECT_EQ(file[file.size() - 2], crc & 0xFF);
    EXPECT_EQ(file[file.size() - 1], crc >> 8);
    return std::vector<uint8_t>(file.begin() + 24, file.end() - 2);
}

inline std::vector<std::string> Tags(const std::vector<SampleBlockReader::SBlock>& blocks)
{
    std::vector<std::string> tags;
    for (const auto& block : blocks)
        tags.push_back(block.m_tag);
    return tags;
}

// A process document with one audio file; strokes are added on keys with their fake sound.
class CEncodeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CAppConstants::Create();
        SetAudioAccess(&m_access);
        CProjectDoc::Create();
        m_doc = CProjectDoc::Get();
        m_fileID = m_doc->AddAudioFile(CAudioFile(wxString("take.wav"), 44100), true);
    }
    void TearDown() override
    {
        // The document goes while the audio access is still set. The access is a member of the
        // fixture, so the global pointer to it is cleared before the fixture is destroyed.
        CProjectDoc::Destroy();
        SetAudioAccess(nullptr);
    }

    int AddStroke(int key, const SFakeStroke& sound, bool loop = false)
    {
        EXPECT_EQ(0, m_doc->AddStroke(m_fileID, 0.5f, key, 0, 0, 10000, -1, -1, -1, -1, true, 0, false));
        // Asked for right after the add, while the last id is still that of this stroke.
        const int id = m_doc->GetLastGlobalStrokeID();
        m_doc->FindStroke(id)->m_loopEnabled = loop;
        // Without this entry the source would answer "no sound" for the stroke. The loop flag is
        // kept in the document's stroke alone; the sound carries only the loop's start.
        m_source.m_strokes[id] = sound;
        return id;
    }

    CMapInfo* Map() { return m_doc->GetMap(0, 0); }

    // The scaled values the coder reads for a fake stroke at a resolution, on through the loop.
    static std::vector<int32_t> Scaled(const SFakeStroke& sound, int resolution, size_t count)
    {
        CFakeStrokeAudio audio(sound);
        // Counts single values over all channels, not frames: 2000 stereo frames are 4000 values.
        // The loop start in the format below is scaled the same way, 1873 frames to 3746.
        const int64_t total = static_cast<int64_t>(sound.playLength) * sound.channels;
        auto samples = std::make_unique<float[]>(static_cast<size_t>(total));
        audio.Seek(sound.channels > 1 ? -1 : 0, 0, true, true);
        audio.Read(samples.get(), sound.playLength);
        Ostrel::Codec::SSampleFormat format{
            35002, sound.channels, sound.depth, 0, static_cast<int64_t>(sound.loopStart) * sound.channels, total};
        Ostrel::Codec::CSmpInputMemory input;
        // The buffer is handed over here. The resolution is set and the input rewound before the
        // first values are taken.
        input.SetData(std::move(samples), total, format);
        input.SetResolution(resolution);
        input.Rewind(0);
        std::vector<int32_t> values;
        while (values.size() < count)
        {
            // Taken in pieces of at most 4096: a count of 10000 is read as 4096, 4096 and 1808.
            // Each piece is copied out before the next call.
            const int n = static_cast<int>(std::min<size_t>(count - values.size(), 4096));
            const int32_t* v = input.GetValues(n);
            values.insert(values.end(), v, v + n);
        }
        return values;
    }

    // Decodes the sample block and checks that it gives back the fake sound at one of the coder's
    // resolutions.
    static void ExpectSampleDecodes(const std::vector<uint8_t>& payload, size_t offset, const SFakeStroke& sound)
    {
        const SampleBlockReader::SSample sample = SampleBlockReader::DecodeSample(payload, offset);
        EXPECT_TRUE(sample.m_errors.empty()) << ::testing::PrintToString(sample.m_errors);
        EXPECT_EQ(sample.m_channels, sound.channels);
        // The resolution that was used is not known here, so each is tried until one fits. A match
        // means every value is equal at a single resolution.
        bool matched = false;
        for (int resolution : {14, 13, 12})
            matched = matched || Scaled(sound, resolution, sample.m_values.size()) == sample.m_values;
        EXPECT_TRUE(matched) << "decoded values are the scaled stroke";
    }

    CSilentAudioAccess m_access;
    CFakeAudioSource m_source;
    CFakeReport m_report;
    // Borrowed from CProjectDoc and valid from SetUp until TearDown destroys the document.
    CProjectDoc* m_doc = nullptr;
    int m_fileID = 0;
    CTempDir m_dir;
};
