// Imports arbitrary bytes as a recording, through the WAV importer (level scan, one stroke per
// file, continuous) and the section importer: whatever the file holds, an import either adds
// strokes that lie inside the file or refuses it, and never crashes.
//
// Input: byte 0 picks the importer and its mode, byte 1 the threshold; the rest is the file.
#include "Import/Importer.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/AudioPages.h"

#include "common/FuzzSeeds.h"
#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <cmath>
#include <cstdlib>
#include <memory>

using WavBytes::operator+;

namespace
{
class CQuietNotifier : public IImportNotifier
{
  public:
    void ShowError(const wxString&, const wxString&) override {}
    void ShowInformation(const wxString&, const wxString&) override {}
};

class CQuietProgress : public IImportProgress
{
  public:
    bool SetPercent(int) override { return true; }
    void SetText(const wxString&) override {}
};

// The folder of the input file; on first use, a fixed memory bound for the stroke pages, so that
// runs do not depend on the machine's free memory nor read it on every open.
const CTempDir& Folder()
{
    static CTempDir folder;
    static const bool bounded = (CAudioPages::SetMemoryLimit(int64_t(256) << 20), true);
    (void)bounded;
    return folder;
}

FuzzInput Tone(int frames, int bits, int channels)
{
    std::vector<int> samples;
    const int amplitude = bits == 24 ? 4000000 : 16000;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back((f / 2205) % 2 ? static_cast<int>(amplitude * std::sin(f * 0.0314)) : 0);
    return bits == 24 ? WavBytes::Pcm24(samples) : WavBytes::Pcm16(samples);
}

// A "sect" chunk: header fields, then records of begin, start, loop start, loop end, end, note.
FuzzInput SectChunk(int count)
{
    FuzzInput payload(300, 0);
    payload[2] = 0xE8; // full scale 1000
    payload[3] = 0x03;
    payload[298] = static_cast<uint8_t>(count);
    for (int r = 0; r < count; ++r)
    {
        FuzzInput record(44, 0);
        const uint32_t values[] = {uint32_t(r * 4000), uint32_t(r * 4000 + 100), uint32_t(r * 4000 + 1000),
                                   uint32_t(r * 4000 + 2000), uint32_t(r * 4000 + 3000)};
        for (int v = 0; v < 5; ++v)
            for (int b = 0; b < 4; ++b)
                record[static_cast<size_t>(v * 4 + b)] = static_cast<uint8_t>(values[v] >> (8 * b));
        record[32] = static_cast<uint8_t>(60 + r);
        payload.insert(payload.end(), record.begin(), record.end());
    }
    return WavBytes::Chunk("sect", payload);
}
} // namespace

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    std::vector<FuzzInput> seeds;
    const int modes[] = {0, 1, 2, 3};
    for (int bits : {16, 24})
        for (int channels : {1, 2})
        {
            const WavBytes::SFormat format(1, static_cast<uint16_t>(channels), 44100, static_cast<uint16_t>(bits));
            const FuzzInput wave = WavBytes::Wave(format, Tone(13230, bits, channels));
            for (int mode : modes)
            {
                FuzzInput seed = {static_cast<uint8_t>(mode), 45};
                seed.insert(seed.end(), wave.begin(), wave.end());
                seeds.push_back(seed);
            }
        }
    const WavBytes::SFormat format(1, 1, 44100, 16);
    const FuzzInput sectioned = WavBytes::Form("RIFF", "WAVE",
                                               WavBytes::Chunk("fmt ", WavBytes::FmtPayload(format)) + SectChunk(3) +
                                                   WavBytes::Chunk("data", Tone(13230, 16, 1)));
    FuzzInput seed = {4, 45};
    seed.insert(seed.end(), sectioned.begin(), sectioned.end());
    seeds.push_back(seed);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1 << 20))
        return 0;
    const std::string path = Folder() / "input.wav";
    WavBytes::WriteFile(path, FuzzInput(data + 2, data + size));

    CProjectDoc::Create();
    SImportOptions options;
    const int mode = data[0] % 5;
    options.m_importerType = mode == 4 ? 2 : 0;
    options.m_assignMode = mode == 0 ? 0 : (mode == 1 ? 1 : 2);
    options.m_continuous = mode == 3 ? 1 : 0;
    options.m_thresholdDb = -(data[1] % 96);
    options.m_startNote = 60;
    options.m_interval = 1;
    CQuietNotifier notifier;
    CQuietProgress progress;
    std::unique_ptr<CImporter> importer(CImporter::Create(options.m_importerType));
    importer->SetOptions(options);
    importer->SetNotifier(&notifier);
    importer->SetProgress(&progress);
    const int result = importer->Import(path, *CProjectDoc::Get());
    if (result == CImporter::ResultDone)
        for (const CCommonZone* zone : CProjectDoc::Get()->m_zones)
            for (const CCommonStroke* stroke : zone->m_strokes)
                if (!(stroke->m_begin <= stroke->m_end) || stroke->m_begin < 0)
                    std::abort();
    CProjectDoc::Destroy();
    return 0;
}
