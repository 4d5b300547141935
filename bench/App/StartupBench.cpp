// How long the program takes from its start to a usable window (a window of it painted and the event
// loop out of work, as the program marks it for VELLORIA_READY_FD), beside the floor: a bare window
// with the same menu bar, notebook and status bar (velloria-bare-window), started the same way in
// the same run. Once with no project and once with a project of 88 strokes on the command line, each
// stroke a 1.5 s tone of its own 24-bit stereo WAVE file, written by the program's own model.
//
// Both programs run on the benchmark's own Xvfb under the tests' window manager: started anywhere
// else, the benchmark starts itself again under xvfb-run and tests/common/with-window-manager.sh.
// Each program gets a fresh HOME and XDG folders. With --project_folder=DIR the project is written
// there and kept (to open it by hand); otherwise into a temporary folder. Row and floor are started in turn, each run
// timed from the start of the process to its mark; the least of the runs counts.
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "common/FloorRatio.h"
#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr const char* UnderXvfbVariable = "VELLORIA_BENCH_UNDER_XVFB";
constexpr int ReadyFd = 3; // the descriptor the started program writes its mark to
constexpr int ReadyTimeoutMs = 120000;
constexpr int Runs = 5;
constexpr int ProjectStrokes = 88;
constexpr int FirstKey = 21;
constexpr double StrokeSeconds = 1.5;
constexpr int Rate = 44100;

// A fresh HOME with its XDG folders for the started programs (so that no stored window placement or
// running instance of the user's changes what is measured).
class CSession
{
  public:
    CSession()
    {
        const std::filesystem::path home = m_dir.Path();
        for (const char* folder : {".config", "run", "tmp", ".local/share"})
            std::filesystem::create_directories(home / folder);
        ::chmod((home / "run").c_str(), 0700);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
    }

  private:
    CTempDir m_dir;
};

// Milliseconds from the start of the program to its mark; -1 when it did not mark. The program is
// killed afterwards (its shut-down is not what is measured, and a project it changed would ask).
double MillisecondsToReady(const std::vector<std::string>& args)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        variables.emplace_back(*entry);
    variables.push_back(std::string("VELLORIA_READY_FD=") + std::to_string(ReadyFd));
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], ReadyFd);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool isStarted = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    double took = -1;
    if (isStarted)
    {
        pollfd wait = {fds[0], POLLIN, 0};
        char line[16] = {};
        if (::poll(&wait, 1, ReadyTimeoutMs) == 1 && ::read(fds[0], line, sizeof(line)) > 0)
            took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(fds[0]);
    return took;
}

// A tone with falling harmonics that decays slowly, interleaved stereo.
std::vector<float> ToneSamples(double frequency, int frames)
{
    std::vector<float> samples(2 * static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / Rate;
        double left = 0;
        double right = 0;
        for (int k = 1; k <= 6; ++k)
        {
            left += std::sin(2 * std::numbers::pi * k * frequency * t) / k;
            right += std::sin(2 * std::numbers::pi * k * frequency * t - 0.2 * k) / k;
        }
        const double level = 0.35 * std::exp(-0.4 * t);
        samples[2 * static_cast<size_t>(i)] = static_cast<float>(level * left);
        samples[2 * static_cast<size_t>(i) + 1] = static_cast<float>(level * right);
    }
    return samples;
}

// The 88-stroke project, written once for the whole run by the program's model: one WAVE file per
// stroke, the whole file the stroke, keys 21 to 108, the pitches found (as the program stores them
// after the first opening).
class CProject
{
  public:
    explicit CProject(const std::string& folder)
    {
        const std::filesystem::path where = folder.empty() ? m_dir.Path() : std::filesystem::path(folder);
        CAppConstants::Create();
        SetAudioAccess(nullptr);
        CStrokeCache::Create();
        CProjectDoc::Create();
        CProjectDoc& doc = *CProjectDoc::Get();
        const int frames = static_cast<int>(StrokeSeconds * Rate);
        for (int i = 0; i < ProjectStrokes; ++i)
        {
            const int key = FirstKey + i;
            const std::string path = (where / ("key" + std::to_string(key) + ".wav")).string();
            const double frequency = 440.0 * std::pow(2.0, (key - 69) / 12.0);
            WavBytes::WriteFile(
                path, WavBytes::Wave({1, 2, Rate, 24}, WavBytes::PcmFromFloat(ToneSamples(frequency, frames), 24)));
            const int file = doc.AddAudioFile(CAudioFile(wxString(path)), true);
            if (doc.AddStroke(file, 0.5f, key, 0, 0, frames, -1, -1, -1, -1, true, 0, false) !=
                CProjectDoc::AddStrokeOk)
                return;
            doc.UpdateStructure();
            CCommonStroke* stroke = doc.FindStroke(doc.GetLastGlobalStrokeID());
            stroke->SetPitch(GetAudioAccess().EstimatePitch(*stroke));
        }
        const std::string path = (where / "strokes88.voiproj").string();
        if (doc.Save(wxString(path), true))
            m_path = path;
    }
    ~CProject()
    {
        CProjectDoc::Destroy();
        CStrokeCache::Destroy();
        CAppConstants::Destroy();
    }
    CProject(const CProject&) = delete;
    CProject& operator=(const CProject&) = delete;

    const std::string& Path() const { return m_path; }

  private:
    CTempDir m_dir;
    std::string m_path;
};

CProject* g_project = nullptr;

void StartUp(benchmark::State& state, const std::vector<std::string>& rowArgs)
{
    // A first start of each reads the libraries from the disk; it is not counted.
    MillisecondsToReady({VELLORIA_BARE_WINDOW});
    MillisecondsToReady(rowArgs);
    double rowLeast = std::numeric_limits<double>::max();
    double floorLeast = std::numeric_limits<double>::max();
    for (auto _ : state)
    {
        const double floorMs = MillisecondsToReady({VELLORIA_BARE_WINDOW});
        const double rowMs = MillisecondsToReady(rowArgs);
        if (floorMs < 0 || rowMs < 0)
        {
            state.SkipWithError("a program did not show a usable window");
            return;
        }
        state.SetIterationTime(rowMs / 1000.0);
        rowLeast = std::min(rowLeast, rowMs);
        floorLeast = std::min(floorLeast, floorMs);
    }
    Bench::ReportRatio(state, rowLeast, floorLeast);
}

void BM_StartupNoProject(benchmark::State& state)
{
    StartUp(state, {VELLORIA_EXECUTABLE});
}

void BM_StartupProject88(benchmark::State& state)
{
    if (!g_project || g_project->Path().empty())
    {
        state.SkipWithError("the project could not be written");
        return;
    }
    StartUp(state, {VELLORIA_EXECUTABLE, g_project->Path()});
}

BENCHMARK(BM_StartupNoProject)->Iterations(Runs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupProject88)->Iterations(Runs)->UseManualTime()->Unit(benchmark::kMillisecond);

// Starts the benchmark again on its own Xvfb with the window manager; returns only when that fails.
void RunUnderXvfb(char** argv)
{
    ::setenv(UnderXvfbVariable, "1", 1);
    std::vector<std::string> args = {"xvfb-run",
                                     "-a",
                                     "-s",
                                     "-screen 0 1600x1200x24",
                                     std::string(VELLORIA_SOURCE_DIR) + "/tests/common/with-window-manager.sh",
                                     std::filesystem::read_symlink("/proc/self/exe").string()};
    for (char** arg = argv + 1; *arg; ++arg)
        args.emplace_back(*arg);
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    ::execvp(pointers[0], pointers.data());
    std::perror("xvfb-run");
}
} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv(UnderXvfbVariable))
    {
        RunUnderXvfb(argv);
        return 1;
    }
    wxInitializer wx;
    std::string projectFolder;
    const std::string folderFlag = "--project_folder=";
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(folderFlag, 0) == 0)
        {
            projectFolder = std::string(argv[i]).substr(folderFlag.size());
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const CSession session;
    CProject project(projectFolder);
    g_project = &project;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_project = nullptr;
    return 0;
}
