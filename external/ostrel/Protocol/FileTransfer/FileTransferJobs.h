#pragma once

#include "Protocol/FileTransfer/FileTransfer.h"

#include <cfloat>

class wxInputStream;
class wxOutputStream;

// The job records of the file-transfer client's long-running operations (internal to the client).
namespace Ostrel::Protocol::FileTransfer
{
// Transfer-rate estimate of one job, in KB/s (1 KB = 1024 bytes); the largest double means none yet.
class CFileTransfer::CRateBase
{
  public:
    explicit CRateBase(int64_t startMs) : m_startMs(startMs) {}
    virtual ~CRateBase() = default;
    // Bytes done so far.
    virtual double GetAmountDone() const = 0;

    double m_rate = DBL_MAX;
    int64_t m_startMs;
};

// An upload or a download of one file.
class CFileTransfer::CTransfer : public CRateBase
{
  public:
    CTransfer(int64_t startMs, const SFileKey& location) : CRateBase(startMs), m_location(location) {}
    double GetAmountDone() const override { return static_cast<double>(m_done); }

    SFileKey m_location;
    uint32_t m_total = 0;
    uint32_t m_done = 0;
    // Download: the chunk being written; upload: the chunk asked for.
    uint32_t m_chunkLength = 0;
    wxInputStream* m_input = nullptr;   // download source, not owned
    wxOutputStream* m_output = nullptr; // upload target, not owned
    CFile* m_item = nullptr;            // upload: filled from the file information, not owned
};

// A block erase ("Clean") or the erase of a whole partition ("Format").
class CFileTransfer::CErase : public CRateBase
{
  public:
    CErase(int64_t startMs, uint32_t blockSize, bool isFormat)
        : CRateBase(startMs), m_blockSize(blockSize), m_isFormat(isFormat)
    {
    }
    double GetAmountDone() const override { return static_cast<double>(m_erased) * m_blockSize; }

    uint32_t m_requested = 0;
    uint32_t m_erased = 0;
    uint32_t m_blockSize;
    bool m_isFormat;
};
} // namespace Ostrel::Protocol::FileTransfer
