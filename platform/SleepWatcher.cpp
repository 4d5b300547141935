/*
 * Turns the system bus's sleep signal into onSleep calls, using a GLib main context of its own on
 * one dedicated thread. The constructor starts the thread and waits until it has subscribed or
 * failed to connect; the thread then runs the loop, which dispatches to OnSignal, until the
 * destructor quits the loop and joins. A mutex guards the two flags both threads use. Without GIO,
 * a stub logs one line and watches nothing.
 */
#include "platform/SleepWatcher.h"

#include "platform/UsbBackend.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef VELLORIA_HAVE_GIO
#include <gio/gio.h>
#endif

namespace Velloria::Platform
{
#ifdef VELLORIA_HAVE_GIO
struct CSleepWatcher::SState
{
    // Set before the thread starts and not changed afterwards, so the thread reads it and address
    // without the lock.
    std::function<void(bool)> onSleep;
    std::string address;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::mutex mutex;
    std::condition_variable ready;
    bool isReady = false;
    bool isWatching = false;
    std::thread thread;

    static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer self)
    {
        // A signal whose arguments are not a single boolean is dropped, because g_variant_get
        // requires the value to match its format.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        // GLib writes a gboolean, which is an int, through this pointer; a C++ bool would be too
        // small.
        gboolean isSleeping = FALSE;
        g_variant_get(parameters, "(b)", &isSleeping);
        static_cast<SState*>(self)->onSleep(isSleeping != FALSE);
    }

    GDBusConnection* Connect()
    {
        GError* error = nullptr;
        GDBusConnection* connection =
            address.empty() ? g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error)
                            : g_dbus_connection_new_for_address_sync(
                                  address.c_str(),
                                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                  nullptr, nullptr, &error);
        if (!connection)
        {
            LogUsb(std::string("sleep: no message bus, suspend and resume are not followed: ") +
                   (error ? error->message : "unknown"));
            g_clear_error(&error);
        }
        return connection;
    }

    void Run()
    {
        // Signal callbacks go to the context that is the thread's default when the subscription is
        // made, so this must come before it.
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = Connect();
        guint subscription = 0;
        if (connection)
        {
            subscription = g_dbus_connection_signal_subscribe(
                connection, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &SState::OnSignal, this, nullptr);
            // A round trip to the bus: the match rule is in place once it returns.
            GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                          G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
            if (reply)
                g_variant_unref(reply);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            isWatching = connection != nullptr;
            // Set after a failed connection too, or the constructor would wait forever.
            isReady = true;
        }
        ready.notify_all();
        if (connection)
        {
            g_main_loop_run(loop);
            g_dbus_connection_signal_unsubscribe(connection, subscription);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
    }
};

CSleepWatcher::CSleepWatcher(std::function<void(bool)> onSleep, const std::string& busAddress)
    : m_state(std::make_unique<SState>())
{
    m_state->onSleep = std::move(onSleep);
    m_state->address = busAddress;
    m_state->context = g_main_context_new();
    m_state->loop = g_main_loop_new(m_state->context, FALSE);
    m_state->thread = std::thread([state = m_state.get()] { state->Run(); });
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->ready.wait(lock, [&] { return m_state->isReady; });
}

CSleepWatcher::~CSleepWatcher()
{
    // Quitting from inside the loop's own context: the loop may not have started yet.
    g_main_context_invoke(
        m_state->context,
        [](gpointer loop) -> gboolean
        {
            // g_main_loop_run marks the loop as running when it starts, so a direct quit before
            // that would be lost and the join would hang. Queued as a source, the quit waits until
            // the loop runs.
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        m_state->loop);
    // The thread uses the loop and context until it ends, so both are released only after the
    // join.
    m_state->thread.join();
    g_main_loop_unref(m_state->loop);
    g_main_context_unref(m_state->context);
}

bool CSleepWatcher::IsWatching() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->isWatching;
}
#else
struct CSleepWatcher::SState
{
};

CSleepWatcher::CSleepWatcher(std::function<void(bool)>, const std::string&) : m_state(std::make_unique<SState>())
{
    LogUsb("sleep: built without D-Bus support, suspend and resume are not followed");
}

// Defined here, where SState is complete, because unique_ptr needs the full type to delete it.
CSleepWatcher::~CSleepWatcher() = default;

bool CSleepWatcher::IsWatching() const
{
    return false;
}
#endif
} // namespace Velloria::Platform
