// A program started by a test with its standard input and output on pipes: lines read with a
// time-out, commands written, signals sent; killed and reaped when the object goes.
#pragma once

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace VelloriaTest
{
class CChildProgram
{
  public:
    CChildProgram(const std::string& program, const std::vector<std::string>& arguments)
    {
        int input[2], output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
    }
    ~CChildProgram()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_input);
        ::close(m_output);
    }
    // One line of its output, or empty after 10 s.
    std::string ReadLine()
    {
        std::string line;
        char c;
        pollfd pfd{m_output, POLLIN, 0};
        while (::poll(&pfd, 1, 10000) > 0 && ::read(m_output, &c, 1) == 1)
        {
            if (c == '\n')
                return line;
            line.push_back(c);
        }
        return line;
    }
    // A line on its standard input; false when it could not be written. Any thread may send.
    bool Command(const std::string& line)
    {
        const std::string text = line + "\n";
        return ::write(m_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    int Wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Signal(int signal) { ::kill(m_pid, signal); }
    pid_t Pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
};
} // namespace VelloriaTest
