// The gate between the USB backend's threads and the listener that its owner replaces: a storm of
// calls while the owner drops and frees the listener.
#include "platform/ListenerGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using Velloria::Platform::CListenerGate;

namespace
{
struct SListener
{
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    bool isAlive = true;
    void OnDevicesChanged()
    {
        ++inside;
        EXPECT_TRUE(isAlive);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++calls;
        --inside;
    }
};
} // namespace

TEST(ListenerGateTest, DroppingTheListenerWaitsForTheCallsUnderWay)
{
    for (int round = 0; round < 20; ++round)
    {
        CListenerGate<SListener> gate;
        auto listener = std::make_unique<SListener>();
        gate.Set(listener.get());
        std::atomic<bool> isStopping{false};
        std::vector<std::thread> storm;
        for (int t = 0; t < 4; ++t)
            storm.emplace_back(
                [&]
                {
                    while (!isStopping)
                        gate.Call([](SListener& l) { l.OnDevicesChanged(); });
                });
        while (listener->calls < 8)
            std::this_thread::yield();
        gate.Set(nullptr);
        // No call is running once Set returned, and none starts afterwards: the listener may go.
        EXPECT_EQ(0, listener->inside.load());
        const int callsAtDrop = listener->calls;
        listener->isAlive = false;
        listener.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        isStopping = true;
        for (std::thread& thread : storm)
            thread.join();
        EXPECT_GT(callsAtDrop, 0);
    }
}

TEST(ListenerGateTest, ACallMayReplaceItsOwnListener)
{
    CListenerGate<SListener> gate;
    SListener first;
    SListener second;
    gate.Set(&first);
    std::thread caller([&] { gate.Call([&](SListener&) { gate.Set(&second); }); });
    caller.join();
    EXPECT_EQ(&second, gate.Get());
}
