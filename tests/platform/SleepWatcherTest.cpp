/*
 * Checks that the sleep watcher passes on logind's PrepareForSleep signals, using a private
 * dbus-daemon so that the machine's own system bus plays no part. The test starts the bus,
 * subscribes the watcher at its address, and then lets a fake logind emit signals from a second
 * connection. The watcher must exist before the signals go out, since D-Bus does not keep signals
 * for late subscribers.
 */
#include "platform/SleepWatcher.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using Velloria::Platform::CSleepWatcher;

namespace
{
// A private message bus for the test, in place of the system bus.
class CPrivateBus
{
  public:
    CPrivateBus()
    {
        // The daemon prints its address and then its pid, one per line, and --fork lets the
        // foreground process exit, so pclose does not wait for the bus itself. If nothing can be
        // read, address stays empty and pid stays 0, which the test and the destructor check.
        FILE* output = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!output)
            return;
        char line[512];
        if (std::fgets(line, sizeof(line), output))
            address = std::string(line, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof(line), output))
            pid = std::atoi(line);
        ::pclose(output);
    }
    ~CPrivateBus()
    {
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    std::string address;
    int pid = 0;
};

// Plays logind on the private bus.
class CLogind
{
  public:
    explicit CLogind(const std::string& address)
    {
        m_connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!m_connection)
            return;
        // Signals from this connection count as coming from org.freedesktop.login1 only while it
        // owns that name, so a subscription filtered by that sender can match them.
        GVariant* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }
    ~CLogind()
    {
        if (m_connection)
            g_object_unref(m_connection);
    }
    void PrepareForSleep(bool isSleeping)
    {
        g_dbus_connection_emit_signal(m_connection, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", isSleeping), nullptr);
        // Emitting only queues the message; the flush blocks until it is written to the bus.
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
    }
    bool IsConnected() const { return m_connection != nullptr; }

  private:
    GDBusConnection* m_connection = nullptr;
};

TEST(CSleepWatcher, FollowsLogindSleepSignals)
{
    CPrivateBus bus;
    if (bus.address.empty())
        GTEST_SKIP() << "no dbus-daemon";
    std::mutex mutex;
    std::vector<bool> seen;
    CSleepWatcher watcher(
        [&](bool isSleeping)
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(isSleeping);
        },
        bus.address);
    ASSERT_TRUE(watcher.IsWatching());
    CLogind logind(bus.address);
    ASSERT_TRUE(logind.IsConnected());
    logind.PrepareForSleep(true);
    logind.PrepareForSleep(false);
    // Delivery is asynchronous, so wait for roughly 500 * 5 ms = 2.5 s at most. The lock is
    // released before each sleep so that the callback can append.
    for (int i = 0; i < 500; ++i)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (seen.size() == 2)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(CSleepWatcher, WithoutABusWatchesNothing)
{
    CSleepWatcher watcher([](bool) { FAIL() << "no signal expected"; }, "unix:path=/nonexistent/bus");
    EXPECT_FALSE(watcher.IsWatching());
}
} // namespace
