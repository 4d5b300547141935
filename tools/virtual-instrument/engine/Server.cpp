/*
 * Serves the engine on a Unix domain socket from a single thread. Run polls a wake pipe, the
 * listening socket and the sessions; ReadSession takes one datagram and HandleDatagram turns it
 * into an engine call and, for most kinds, a reply. Other threads plug, unplug or drop through
 * RunOnServerThread, which queues a command, wakes the poll and waits. One session at a time can
 * be the owner, in state Query or Data, and only a Data session is attached to the engine. m_mutex
 * is released before the engine is called, so the two locks are not nested here.
 */
#include "engine/Server.h"

#include "platform/VirtualInstrumentWire.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace VirtualInstrument
{
namespace Wire = Velloria::VirtualWire;

// One accepted connection. CloseSession sets fd to -1 but leaves the object in m_sessions, and Run
// erases it at the end of its round.
struct CServer::SSession
{
    // A session leaves Unopened once, for Query or Data, and never changes again; a second open is
    // refused.
    enum class EState
    {
        Unopened,
        Query,
        Data,
    };
    int fd = -1;
    EState state = EState::Unopened;
    std::unique_ptr<CSessionTransport> transport;
};

class CServer::CSessionTransport : public ITransport
{
  public:
    // The descriptor is borrowed: CloseSession closes it, after detaching the engine from this
    // transport.
    explicit CSessionTransport(int fd) : m_fd(fd) {}
    bool SendDatagram(uint8_t kind, const std::vector<uint8_t>& body) override
    {
        std::vector<uint8_t> datagram;
        datagram.reserve(1 + body.size());
        datagram.push_back(kind);
        datagram.insert(datagram.end(), body.begin(), body.end());
        // The kind byte and the body go out in a single send, because each send on a
        // SOCK_SEQPACKET socket is one datagram. MSG_NOSIGNAL makes a vanished host a false result
        // instead of a SIGPIPE that would end the process.
        return ::send(m_fd, datagram.data(), datagram.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(datagram.size());
    }
    // The server thread sees the end of the session at its next poll and closes it there.
    void Drop() override { ::shutdown(m_fd, SHUT_RDWR); }

  private:
    int m_fd;
};

namespace
{
// What is at the socket path before the instrument serves there.
enum class EExisting
{
    Nothing,
    Stale,  // a socket whose instrument ended without removing it: nothing answers
    Served, // another instrument answers on it
};

// Stale leads to the path being unlinked, so it is returned only for a socket that refuses the
// connection. Doubtful cases count as Served, including a failed socket call or a full backlog.
// lstat does not follow links, so a symbolic link at the path is left alone too.
EExisting ProbeExisting(const std::string& path, const sockaddr_un& address)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return EExisting::Nothing;
    if (!S_ISSOCK(info.st_mode))
        return EExisting::Served; // not ours to remove
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return EExisting::Served;
    const bool isRefused =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return isRefused ? EExisting::Stale : EExisting::Served;
}

// Row 1 uses the plain name; row 2 puts ".row2" between the name and the suffix.
std::string SocketName(const std::string& name, int row)
{
    if (row == 1)
        return name + Wire::SocketSuffix;
    return name + ".row" + std::to_string(row) + Wire::SocketSuffix;
}
} // namespace

CServer::CServer(std::string folder, std::string name, SIdentity identity) : m_folder(std::move(folder))
{
    // The row is read here, before identity is moved into the engine.
    m_socketPath = m_folder + "/" + SocketName(name, identity.interfaceRow);
    m_engine = std::make_unique<CEngine>(std::move(identity));
    int fds[2];
    // Both ends are non-blocking: RunCommands reads until the pipe is empty, and RunOnServerThread
    // writes while holding m_mutex, where a full pipe must not block it.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("virtual instrument: pipe failed: ") + std::strerror(errno));
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
    // Started last, since Run uses the pipe and the engine at once.
    m_thread = std::thread([this] { Run(); });
}

CServer::~CServer()
{
    // Needs the thread still running, so it comes before the stop flag. The byte written
    // afterwards wakes poll, which has no timeout, so that Run sees the flag and join can return.
    Unplug();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isStopping = true;
    }
    const char byte = 0;
    (void)!::write(m_wakeWrite, &byte, 1);
    m_thread.join();
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

bool CServer::Plug(std::string& error)
{
    bool isDone = false;
    RunOnServerThread(
        [&]
        {
            // Plugging twice succeeds and keeps the current listener.
            if (m_listenFd >= 0)
            {
                isDone = true;
                return;
            }
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // Bound under a temporary name and renamed once listening, so that the socket never
            // appears before it accepts.
            const std::string temporary = m_socketPath + ".new";
            // The >= leaves room for the terminating zero. With the 108-byte sun_path of Linux,
            // the temporary path may have 107 characters, so the final one may have 103.
            if (temporary.size() >= sizeof(address.sun_path))
            {
                error = "socket path too long: " + m_socketPath;
                return;
            }
            if (!ClaimSocketPath(error))
                return;
            std::memcpy(address.sun_path, temporary.c_str(), temporary.size() + 1);
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::unlink(temporary.c_str());
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                ::listen(fd, 8) != 0 || ::rename(temporary.c_str(), m_socketPath.c_str()) != 0)
            {
                // The text is built before close and unlink, which could change errno.
                error = "cannot serve " + m_socketPath + ": " + std::strerror(errno);
                if (fd >= 0)
                    ::close(fd);
                ::unlink(temporary.c_str());
                return;
            }
            m_listenFd = fd;
            isDone = true;
        });
    return isDone;
}

// Runs before the rename in Plug, which would otherwise silently replace whatever is at the path.
bool CServer::ClaimSocketPath(std::string& error) const
{
    sockaddr_un existing{};
    existing.sun_family = AF_UNIX;
    if (m_socketPath.size() >= sizeof(existing.sun_path))
    {
        error = "socket path too long: " + m_socketPath;
        return false;
    }
    std::memcpy(existing.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    switch (ProbeExisting(m_socketPath, existing))
    {
    case EExisting::Served:
        error = "cannot serve " + m_socketPath + ": something else is already there";
        return false;
    case EExisting::Stale:
        ::unlink(m_socketPath.c_str());
        return true;
    case EExisting::Nothing:
        return true;
    }
    return true;
}

void CServer::Unplug()
{
    RunOnServerThread(
        [&]
        {
            // When nothing is plugged there is nothing to undo. Otherwise the path goes first, so
            // that new hosts stop finding the instrument before its listener and sessions close.
            if (m_listenFd < 0)
                return;
            ::unlink(m_socketPath.c_str());
            ::close(m_listenFd);
            m_listenFd = -1;
            CloseAllSessions();
        });
}

bool CServer::IsPlugged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listenFd >= 0;
}

// Affects later opens only; a session that is already open goes on.
void CServer::SetBusy(bool isBusy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_isBusy = isBusy;
}

// Closes the owner whether it is a Query or a Data session, and the listener stays, so a host can
// connect again.
void CServer::DropConnection()
{
    RunOnServerThread(
        [&]
        {
            if (m_owner)
                CloseSession(*m_owner);
        });
}

bool CServer::HasOpenSession() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_owner != nullptr;
}

unsigned CServer::GetDataSessionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataSessions;
}

void CServer::RunOnServerThread(const std::function<void()>& body)
{
    // A command already on the server thread runs at once; waiting here would block the very
    // thread that has to run it.
    if (std::this_thread::get_id() == m_thread.get_id())
    {
        body();
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_commands.push_back(body);
    // Numbered under the same lock as the push. If two callers queue generations 5 and 6 before
    // the thread wakes, one RunCommands round runs both, sets the done count to 6 and releases
    // both.
    const unsigned generation = ++m_commandGeneration;
    const char byte = 0;
    (void)!::write(m_wakeWrite, &byte, 1);
    m_commandsDone.wait(lock, [&] { return m_doneGeneration >= generation || m_isStopping; });
}

void CServer::RunCommands()
{
    // Drained before the queue is taken: a command queued after the swap writes a new byte and
    // wakes the next poll. Draining afterwards could swallow that byte and leave its caller
    // waiting.
    char drain[64];
    while (::read(m_wakeRead, drain, sizeof(drain)) > 0)
    {
    }
    std::vector<std::function<void()>> commands;
    unsigned generation;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        commands.swap(m_commands);
        generation = m_commandGeneration;
    }
    // Commands change the socket and the sessions; they run without the lock, which guards only
    // the queue and the flags that other threads read.
    for (auto& command : commands)
        command();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_doneGeneration = generation;
    }
    m_commandsDone.notify_all();
}

void CServer::Run()
{
    for (;;)
    {
        std::vector<pollfd> fds;
        fds.push_back({m_wakeRead, POLLIN, 0});
        int listenFd;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_isStopping)
                break;
            listenFd = m_listenFd;
        }
        if (listenFd >= 0)
            fds.push_back({listenFd, POLLIN, 0});
        // Sessions start at index 1 without a listener and at index 2 with one.
        const size_t firstSession = fds.size();
        for (auto& session : m_sessions)
            fds.push_back({session->fd, POLLIN, 0});
        // A failed poll, for example one interrupted by a signal, leaves revents unusable, so the
        // round starts over.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            RunCommands();
        // RunCommands may just have closed the listener, so the polled descriptor is compared with
        // the current one before accepting.
        if (listenFd >= 0 && fds[1].revents && listenFd == m_listenFd)
        {
            // The accepted socket is blocking, which is why ReadSession passes MSG_DONTWAIT.
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
            {
                auto session = std::make_unique<SSession>();
                session->fd = fd;
                session->transport = std::make_unique<CSessionTransport>(fd);
                m_sessions.push_back(std::move(session));
            }
        }
        // Sessions read this round were present when poll began; ones closed meanwhile are gone.
        std::vector<int> ready;
        // Collected as descriptor numbers, not indices, because commands and accept may have
        // changed m_sessions since poll. A closed session holds -1 and matches nothing.
        for (size_t i = firstSession; i < fds.size(); ++i)
            if (fds[i].revents)
                ready.push_back(fds[i].fd);
        for (int fd : ready)
            for (auto& session : m_sessions)
                if (session->fd == fd)
                {
                    ReadSession(*session);
                    break;
                }
        // Erased only here, once no loop is walking m_sessions.
        std::erase_if(m_sessions, [](const auto& session) { return session->fd < 0; });
    }
    CloseAllSessions();
    std::erase_if(m_sessions, [](const auto& session) { return session->fd < 0; });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Releases callers whose commands were queued too late to be run.
        m_doneGeneration = m_commandGeneration;
    }
    m_commandsDone.notify_all();
}

void CServer::ReadSession(SSession& session)
{
    std::vector<uint8_t> buffer(Wire::MaxDatagramBytes + 1);
    const ssize_t got = ::recv(session.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    // Nothing to read yet is no reason to close; the session waits for the next poll.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // 0 means that the host closed its end, or that Drop shut the socket down. Past this point
    // there is at least the kind byte that HandleDatagram reads unconditionally.
    if (got <= 0)
    {
        CloseSession(session);
        return;
    }
    HandleDatagram(session, buffer.data(), static_cast<size_t>(got));
}

void CServer::HandleDatagram(SSession& session, const uint8_t* data, size_t size)
{
    const uint8_t kind = data[0];
    ++data;
    --size;
    using EState = SSession::EState;
    if (kind == Wire::KindOpen)
    {
        bool isBusy;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A Query session holds the instrument just as a Data session does, so either one
            // makes other hosts busy.
            isBusy = m_isBusy || (m_owner != nullptr && m_owner != &session);
        }
        if (isBusy || size != 1 || session.state != EState::Unopened)
        {
            session.transport->SendDatagram(Wire::KindOpenReply, {Wire::StatusBusy});
            return;
        }
        const bool isData = data[0] == Wire::OpenModeData;
        // Any mode byte other than OpenModeData opens a Query session.
        session.state = isData ? EState::Data : EState::Query;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_owner = &session;
            if (isData)
                ++m_dataSessions;
        }
        // The reply goes out before the engine is attached, because handlers may send frames from
        // OnSessionOpened and the host must see the open reply first.
        session.transport->SendDatagram(Wire::KindOpenReply, {Wire::StatusOk});
        if (isData)
            m_engine->AttachSession(session.transport.get());
        return;
    }
    if (session.state == EState::Unopened)
        return; // nothing is answered before an open
    auto reply = [&](uint8_t replyKind, const std::optional<std::vector<uint8_t>>& answer)
    {
        // A status byte comes first, then the answer if there is one. A version of 100 is answered
        // as StatusOk, 64, 00 in hex; a stall is the status byte alone.
        std::vector<uint8_t> body{answer ? Wire::StatusOk : Wire::StatusStall};
        if (answer)
            body.insert(body.end(), answer->begin(), answer->end());
        session.transport->SendDatagram(replyKind, body);
    };
    switch (kind)
    {
    case Wire::KindDriverQuery:
        reply(Wire::KindDriverReply, size == 1 ? m_engine->HandleDriverQuery(data[0]) : std::nullopt);
        break;
    case Wire::KindControl:
        // The length check keeps HandleControl from reading past a short setup packet; any other
        // size is stalled.
        reply(Wire::KindControlReply, size == 8 ? m_engine->HandleControl(data) : std::nullopt);
        break;
    case Wire::KindBulkOut:
        if (session.state == EState::Data)
            m_engine->HandleBulkOut(data, size);
        break;
    case Wire::KindInterruptOn:
        if (session.state == EState::Data && size == 1)
            m_engine->SetInterruptsEnabled(data[0] != 0);
        break;
    default:
        break;
    }
}

void CServer::CloseSession(SSession& session)
{
    // Lets a session be closed twice, for example by a command and then by CloseAllSessions.
    if (session.fd < 0)
        return;
    bool wasOwner;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wasOwner = m_owner == &session;
        if (wasOwner)
            m_owner = nullptr;
    }
    // Detached before the descriptor closes, so the engine cannot send to a number the system may
    // already have given to another file.
    if (wasOwner && session.state == SSession::EState::Data)
        m_engine->DetachSession();
    ::close(session.fd);
    session.fd = -1;
}

void CServer::CloseAllSessions()
{
    // Leaves the entries in place with fd -1; Run erases them.
    for (auto& session : m_sessions)
        CloseSession(*session);
}
} // namespace VirtualInstrument
