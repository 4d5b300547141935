#pragma once

// Lowers the largest file this process may write, so that a write fails as on a full disk (with
// "File too large" rather than "No space left on device", which a test cannot bring about without
// a file system of its own); the limit signal is ignored so that the write just reports an error.
// The old limit is back at the end of the scope.

#include <csignal>
#include <sys/resource.h>

class CFileSizeLimit
{
  public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
