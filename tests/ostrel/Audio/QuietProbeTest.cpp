// The sound libraries' own reports stay off the terminal unless asked for. Each case starts the audio
// session in a child process of its own (the session starts once per process) with the child's error
// output going to a file.
#include "Audio/AudioStream.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
// What the child printed on its error output while the session started and ALSA was asked for a
// device that does not exist (which ALSA always reports through its error handler).
std::string ErrorOutputOfStart(const char* diagnostics, const std::string& path)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        if (diagnostics)
            setenv("VELLORIA_AUDIO_DIAGNOSTICS", diagnostics, 1);
        else
            unsetenv("VELLORIA_AUDIO_DIAGNOSTICS");
        Ostrel::Audio::GetSession();
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "velloria_no_such_device", SND_PCM_STREAM_PLAYBACK, 0) == 0)
            snd_pcm_close(pcm);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}
} // namespace

TEST(AudioProbe, SoundLibraryReportsOnlyWhenAskedFor)
{
    CTempDir dir;
    const struct
    {
        const char* diagnostics;
        bool isReported;
    } cases[] = {{nullptr, false}, {"", false}, {"1", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.diagnostics ? c.diagnostics : "unset");
        const std::string output = ErrorOutputOfStart(c.diagnostics, dir / "stderr");
        EXPECT_EQ(c.isReported, output.find("velloria_no_such_device") != std::string::npos) << output;
        if (!c.isReported)
        {
            EXPECT_EQ("", output);
        }
    }
}
