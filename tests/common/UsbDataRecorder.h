#pragma once

// Records what a USB device opened for data reports, as it arrives on the backend's thread, and
// lets a test wait for it.

#include "platform/UsbBackend.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace UsbTest
{
class CDataRecorder : public Velloria::Platform::IUsbDataListener
{
  public:
    using EUsbResult = Velloria::Platform::EUsbResult;

    void OnBulkReadDone(EUsbResult result, size_t count) override { Record(reads, {result, count}); }
    void OnBulkWriteDone(EUsbResult result, size_t count) override { Record(writes, {result, count}); }
    void OnInterruptRecord(const uint8_t* record) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        interrupts.emplace_back(record, record + Velloria::Platform::UsbInterruptRecordBytes);
        m_changed.notify_all();
    }
    void OnInterruptError(EUsbResult result) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        interruptErrors.push_back(result);
        m_changed.notify_all();
    }
    // Waits up to 5 s for condition (evaluated under the recorder's lock).
    bool WaitFor(const std::function<bool()>& condition)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), condition);
    }

    std::vector<std::pair<EUsbResult, size_t>> reads;
    std::vector<std::pair<EUsbResult, size_t>> writes;
    std::vector<std::vector<uint8_t>> interrupts;
    std::vector<EUsbResult> interruptErrors;
    // The thread of every transfer completion.
    std::vector<std::thread::id> threads;

  private:
    void Record(std::vector<std::pair<EUsbResult, size_t>>& list, std::pair<EUsbResult, size_t> item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        list.push_back(item);
        threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
} // namespace UsbTest
