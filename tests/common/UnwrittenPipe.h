#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe that nobody writes to, for tests that a reader refuses it at once. A reader that
// waits in open() anyway would wait for good; so after a grace period the pipe is opened for
// writing (which lets that open return), and WasReaderReleased tells the test that it had to be.
class CUnwrittenPipe
{
  public:
    explicit CUnwrittenPipe(std::string path, std::chrono::milliseconds grace = std::chrono::seconds(5))
        : m_path(std::move(path))
    {
        m_isMade = ::mkfifo(m_path.c_str(), 0600) == 0;
        m_watcher = std::thread([this, grace] { Watch(grace); });
    }
    ~CUnwrittenPipe()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_isStopping = true;
        }
        m_wake.notify_all();
        m_watcher.join();
        ::unlink(m_path.c_str());
    }
    CUnwrittenPipe(const CUnwrittenPipe&) = delete;
    CUnwrittenPipe& operator=(const CUnwrittenPipe&) = delete;

    bool IsMade() const { return m_isMade; }
    const std::string& Path() const { return m_path; }
    bool WasReaderReleased() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_wasReleased;
    }

  private:
    void Watch(std::chrono::milliseconds grace)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, grace, [this] { return m_isStopping; }))
            return;
        // A writer's open without blocking succeeds only while a reader holds the pipe open.
        while (!m_isStopping)
        {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
            {
                ::close(fd);
                m_wasReleased = true;
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_isStopping; });
        }
    }

    std::string m_path;
    bool m_isMade = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_isStopping = false;
    bool m_wasReleased = false;
    std::thread m_watcher;
};
