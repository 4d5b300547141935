#pragma once

#include "engine/Engine.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Serves one virtual instrument on a Unix SOCK_SEQPACKET socket in a folder. The socket's
// presence is the instrument being plugged in. Each connection is a session; the first to open
// holds the instrument exclusively (a later open answers busy until it ends), as the driver's
// exclusive handle does. One thread of its own runs the sessions and the engine.

namespace VirtualInstrument
{
class CServer
{
  public:
    // folder: where the socket appears; name: its base name (no separators). The identity's
    // interface row picks the file name ("<name>.sock" for row 1, "<name>.row<N>.sock" else).
    CServer(std::string folder, std::string name, SIdentity identity);
    ~CServer();
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    CEngine& Engine() { return *m_engine; }

    // Creates the socket (the instrument arrives). False with a reason when it cannot.
    [[nodiscard]] bool Plug(std::string& error);
    // Whether the socket's name is free to serve: a socket of this name that a killed instrument
    // left (nothing answers on it) is removed; one another instrument serves, or any other file,
    // is kept and answered false with the reason. Plug checks it too.
    [[nodiscard]] bool ClaimSocketPath(std::string& error) const;
    // Removes the socket and ends every session (the instrument leaves). Harmless when unplugged.
    void Unplug();
    bool IsPlugged() const;
    std::string GetSocketPath() const { return m_socketPath; }

    // While set, every open answers busy, as when another program holds the instrument.
    void SetBusy(bool isBusy);
    // Ends the open session now; the socket stays.
    void DropConnection();
    // True while a session holds the instrument (query or data).
    bool HasOpenSession() const;
    // Number of data sessions opened since construction.
    unsigned GetDataSessionCount() const;

  private:
    struct SSession;
    class CSessionTransport;

    void Run();
    void RunOnServerThread(const std::function<void()>& body);
    void RunCommands();
    void ReadSession(SSession& session);
    void HandleDatagram(SSession& session, const uint8_t* data, size_t size);
    void CloseSession(SSession& session);
    void CloseAllSessions();

    std::string m_folder;
    std::string m_socketPath;
    std::unique_ptr<CEngine> m_engine;

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_commandsDone;
    std::vector<std::function<void()>> m_commands;
    unsigned m_commandGeneration = 0;
    unsigned m_doneGeneration = 0;
    bool m_isStopping = false;
    bool m_isBusy = false;
    int m_listenFd = -1;
    std::vector<std::unique_ptr<SSession>> m_sessions;
    SSession* m_owner = nullptr; // the session that holds the instrument
    unsigned m_dataSessions = 0;

    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
};
} // namespace VirtualInstrument
