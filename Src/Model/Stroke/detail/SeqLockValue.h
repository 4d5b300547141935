#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A value written by one thread and read by another without a lock and without blocking either:
// a sequence lock whose payload is held in atomic words, so that a read racing a write is detected
// (and retried) rather than undefined. One writer at a time.
template <class T> class CSeqLockValue
{
    static_assert(std::is_trivially_copyable_v<T>, "the value is copied word by word");
    static constexpr size_t Words = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

  public:
    CSeqLockValue()
    {
        for (auto& w : m_words)
            w.store(0, std::memory_order_relaxed);
    }

    // Writer thread.
    void Store(const T& value)
    {
        uint64_t words[Words] = {};
        std::memcpy(words, &value, sizeof value);
        const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < Words; ++i)
            m_words[i].store(words[i], std::memory_order_relaxed);
        m_sequence.store(sequence + 2, std::memory_order_release);
        m_hasValue.store(true, std::memory_order_release);
    }

    // Any thread. False (out unchanged) when nothing was stored yet or a write kept racing the read;
    // never waits.
    [[nodiscard]] bool TryLoad(T& out) const
    {
        if (!m_hasValue.load(std::memory_order_acquire))
            return false;
        for (int attempt = 0; attempt < MaxAttempts; ++attempt)
        {
            const uint32_t before = m_sequence.load(std::memory_order_acquire);
            if (before & 1)
                continue;
            uint64_t words[Words];
            for (size_t i = 0; i < Words; ++i)
                words[i] = m_words[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (m_sequence.load(std::memory_order_relaxed) == before)
            {
                std::memcpy(&out, words, sizeof out);
                return true;
            }
        }
        return false;
    }

  private:
    static constexpr int MaxAttempts = 64;
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<bool> m_hasValue{false};
    std::atomic<uint64_t> m_words[Words];
};
