// Saving and opening projects of many strokes. The model's open is measured beside a plain read of
// the same file (its floor); the program's open (the project commands: read, repair, reload and the
// stroke cache filled, as far as the window needs) beside the model's open of the same file.
#include "App/Project/ProjectCommands.h"
#include "App/Project/ProjectCommandsUI.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/InstrumentZone.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"

#include "common/FloorRatio.h"
#include "common/NoAudioAccess.h"
#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace
{
// Strokes are cut from one recording of this many regions; many strokes share a region, as takes
// cut again and again from the same file do.
constexpr int Regions = 1000;
constexpr int RegionFrames = 1000;
constexpr int StrokeFrames = 900;

// `strokes` strokes spread over the keyboard, one audio file, the default instrument and map.
void Build(CProjectDoc& doc, int strokes, const wxString& audioPath)
{
    doc.Reset(false);
    CAudioFile* file = doc.m_audioFiles.Emplace(audioPath, 44100);
    file->m_id = 1;
    doc.m_maxAudioFileID = 1;
    const int keys = 92;
    int id = 0;
    for (int k = 0; k < keys && id < strokes; ++k)
    {
        CCommonZone zone;
        zone.m_no = 17 + k;
        CInstrumentZone instrumentZone;
        instrumentZone.m_no = zone.m_no;
        CMapZone mapZone;
        mapZone.m_no = zone.m_no;
        mapZone.m_topNote = zone.m_no;
        const int perKey = strokes / keys + (k < strokes % keys ? 1 : 0);
        for (int j = 0; j < perKey; ++j, ++id)
        {
            CCommonStroke* stroke = zone.m_strokes.Emplace();
            stroke->m_globalID = id;
            stroke->m_fileID = 1;
            stroke->m_begin = (id % Regions) * static_cast<double>(RegionFrames);
            stroke->m_end = stroke->m_begin + StrokeFrames;
            stroke->m_start = stroke->m_begin;
            stroke->m_startSecondary = stroke->m_begin;
            stroke->m_stop = stroke->m_end;
            // A saved project knows its pitches: the open estimates none.
            stroke->m_pitch = 440.0;
            CInstrumentStroke* instrumentStroke = instrumentZone.m_strokes.Emplace();
            instrumentStroke->m_globalID = id;
            CMapStroke* mapStroke = mapZone.m_strokes.Emplace();
            mapStroke->m_globalID = id;
        }
        doc.AddZone(zone, instrumentZone, mapZone, false);
    }
    doc.m_maxGlobalStrokeID = id;
    CMapAudioFile mapFile;
    mapFile.m_id = 1;
    doc.GetMap(0, 0)->AddAudioFile(mapFile);
}

// The floor of an open: the file's bytes read into memory, nothing made of them.
void PlainRead(const std::string& path)
{
    static std::vector<char> buffer(1 << 20);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        total += static_cast<size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
}

// A mono 16-bit recording holding every region.
std::string WriteRecording(const CTempDir& dir)
{
    std::vector<int> values(static_cast<size_t>(Regions) * RegionFrames);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int>(8000 * std::sin(static_cast<double>(i) * 0.05));
    const std::string path = dir / "take.wav";
    WavBytes::WriteFile(path, WavBytes::Wave(WavBytes::SFormat(1, 1, 44100, 16), WavBytes::Pcm16(values)));
    return path;
}

void BM_SaveProject(benchmark::State& state)
{
    static CNoAudioAccess audio;
    SetAudioAccess(&audio);
    CTempDir dir;
    CProjectDoc doc;
    Build(doc, static_cast<int>(state.range(0)), "/recordings/take.wav");
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.Save(dir / "p.voiproj", true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    SetAudioAccess(nullptr);
}

void BM_OpenProject(benchmark::State& state)
{
    static CNoAudioAccess audio;
    SetAudioAccess(&audio);
    CTempDir dir;
    CProjectDoc doc;
    Build(doc, static_cast<int>(state.range(0)), "/recordings/take.wav");
    const std::string path = dir / "p.voiproj";
    if (!doc.Save(path, true))
        state.SkipWithError("the project was not saved");
    // Row and floor take turns, so that both meet the same load of a shared machine.
    Bench::CRowTimer timer, floor;
    bool isOpen = false;
    for (auto _ : state)
    {
        floor.Time([&] { PlainRead(path); });
        timer.Time([&] { isOpen = doc.Open(path); });
    }
    if (!isOpen)
        state.SkipWithError("the project did not open");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Bench::ReportRatio(state, timer.LeastMilliseconds(), floor.LeastMilliseconds());
    state.SetLabel("floor: a plain read of the file");
    SetAudioAccess(nullptr);
}

// Windows of the project commands that answer at once: no file is missing, nothing is asked.
class CSilentUI : public IProjectCommandsUI
{
  public:
    void EnableUI(bool) override {}
    void SetPercent(int) override {}
    void SetTitle(const wxString&) override {}
    void ShowError(const wxString&, const wxString&) override {}
    void ShowInformation(const wxString&, const wxString&) override {}
    EAnswer AskYesNoCancel(const wxString&, const wxString&) override { return AnswerNo; }
    bool AskKeepOrRemove(const wxString&, const wxString&) override { return false; }
    bool ChooseFileToOpen(const wxString&, const wxString&, const wxString&, wxString&) override { return false; }
    bool ChooseFileToSave(const wxString&, const wxString&, const wxString&, const wxString&, wxString&) override
    {
        return false;
    }
    bool ChooseExistingFile(const wxString&, const wxString&, const wxString&, const wxString&, wxString&) override
    {
        return false;
    }
};

void BM_OpenProjectInProgram(benchmark::State& state)
{
    const int strokes = static_cast<int>(state.range(0));
    CTempDir dir;
    const std::string audioPath = WriteRecording(dir);
    const std::string path = dir / "p.voiproj";
    CStrokeCache::Create();
    CProjectDoc::Create();
    CSilentUI ui;
    bool isOpen = false;
    {
        CProjectCommands commands(ui);
        Build(*CProjectDoc::Get(), strokes, audioPath);
        if (!CProjectDoc::Get()->Save(path, true))
            state.SkipWithError("the project was not saved");
        // Row and peer take turns, so that both meet the same load of a shared machine.
        Bench::CRowTimer timer, peer;
        for (auto _ : state)
        {
            state.PauseTiming();
            peer.Time([&] { CProjectDoc::Get()->Open(path); });
            commands.New();
            state.ResumeTiming();
            timer.Time([&] { isOpen = commands.Open(path) == CProjectCommands::Done; });
        }
        if (!isOpen || CStrokeCache::Get()->GetCount() < strokes)
            state.SkipWithError("the project did not open with every stroke cached");
        state.SetComplexityN(strokes);
        state.SetItemsProcessed(state.iterations() * strokes);
        Bench::ReportRatio(state, timer.LeastMilliseconds(), peer.LeastMilliseconds());
        state.SetLabel("peer: the model's open of the same file");
    }
    CProjectDoc::Destroy();
    CStrokeCache::Destroy();
}
} // namespace

BENCHMARK(BM_SaveProject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenProjectInProgram)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity();
