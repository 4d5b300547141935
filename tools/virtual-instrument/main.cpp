// velloria-virtual-instrument: serves one virtual instrument on a socket in a folder so that the
// program, or a test, finds it as a USB device.
//
//   velloria-virtual-instrument --model 7 --firmware 504 --variant 0 --max-message 16384
//       [--dir FOLDER] [--name NAME] [--build N] [--serial TEXT] [--product TEXT] [--cpu-kind N]
//       [--row N] [--legacy-driver] [--unplugged] [--flash FOLDER [--hold-after-bytes N]]
//
// With --flash the instrument keeps its partitions, banks and files in FOLDER (created when
// missing) and answers file transfer; the files stay there across runs. With --hold-after-bytes,
// for tests, it holds once the write that brings a file it receives to N bytes or more is on its
// flash (and, when that write completed the file, its reply sent): it prints "held N" and handles
// nothing more until it is signalled or quits, so that a test kills it at exactly that point.
//
// FOLDER defaults to $VELLORIA_VIRTUAL_INSTRUMENTS. Once serving it prints "ready <socket>" and
// reads commands, one a line, from standard input: plug, unplug, busy on|off, drop,
// interrupt <32 hex digits>, fail-request <n> on|off, reply-length <n> <bytes>|full, quit.
// SIGINT and SIGTERM end it as quit does; the socket is removed on the way out. After a run that
// was killed, the next start of the same name removes the socket left behind and the flash
// folder's unfinished writes; it refuses to start while another instrument serves that name.

#include "engine/Firmware.h"
#include "engine/Server.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "platform/VirtualInstrumentWire.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 0;
    (void)!::write(g_signalPipe[1], &byte, 1);
}

bool IsSafeName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 64)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7F)
            return false;
    return true;
}

bool ParseNumber(const std::string& text, unsigned long maximum, unsigned long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0' && errno == 0 && value <= maximum;
}

struct SOptions
{
    std::string folder;
    std::string name;
    std::string flashFolder;
    std::optional<uint64_t> holdAfterBytes;
    VirtualInstrument::SIdentity identity;
    bool isPlugged = true;
};

int Usage(const std::string& problem)
{
    std::cerr << "velloria-virtual-instrument: " << problem << "\n"
              << "usage: velloria-virtual-instrument --model N --firmware N --variant N "
                 "--max-message N [--dir FOLDER] [--name NAME] [--build N] [--serial TEXT] "
                 "[--product TEXT] [--cpu-kind N] [--row 1-4] [--legacy-driver] [--unplugged] "
                 "[--flash FOLDER [--hold-after-bytes N]]\n";
    return 2;
}

// Returns an empty text on success, else the problem.
std::string ParseOptions(int argc, char** argv, SOptions& options)
{
    if (const char* folder = std::getenv(Velloria::VirtualWire::FolderVariable))
        options.folder = folder;
    options.name = "vokra-" + std::to_string(::getpid());
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--legacy-driver")
        {
            options.identity.driverName = std::string(VirtualInstrument::LegacyDriverName);
            continue;
        }
        if (option == "--unplugged")
        {
            options.isPlugged = false;
            continue;
        }
        if (i + 1 >= argc)
            return "missing value after " + option;
        const std::string text = argv[++i];
        unsigned long number = 0;
        auto& id = options.identity;
        auto number16 = [&] { return ParseNumber(text, 0xFFFF, number); };
        if (option == "--dir")
            options.folder = text;
        else if (option == "--name")
            options.name = text;
        else if (option == "--flash")
            options.flashFolder = text;
        else if (option == "--serial")
            id.serial = text;
        else if (option == "--product")
            id.product = id.deviceName = text;
        else if (option == "--model" && number16())
            id.productId = static_cast<uint16_t>(number);
        else if (option == "--firmware" && number16())
            id.version = static_cast<uint16_t>(number);
        else if (option == "--variant" && number16())
            id.variant = static_cast<uint16_t>(number);
        else if (option == "--build" && number16())
            id.build = static_cast<uint16_t>(number);
        else if (option == "--cpu-kind" && number16())
            id.cpuKind = static_cast<uint16_t>(number);
        else if (option == "--max-message" && ParseNumber(text, 0xFFFFFFFF, number))
            id.maxMessageSize = static_cast<uint32_t>(number);
        else if (option == "--row" && ParseNumber(text, 4, number) && number >= 1)
            id.interfaceRow = static_cast<int>(number);
        else if (option == "--hold-after-bytes" && ParseNumber(text, 0xFFFFFFFF, number))
            options.holdAfterBytes = number;
        else
            return "bad option or value: " + option + " " + text;
    }
    if (options.folder.empty())
        return std::string("no folder: give --dir or set ") + Velloria::VirtualWire::FolderVariable;
    if (!IsSafeName(options.name))
        return "the name must be one plain file name: " + options.name;
    if (options.holdAfterBytes && options.flashFolder.empty())
        return "--hold-after-bytes needs --flash";
    return {};
}

// Keeps the thread that handles frames until a signal or quit leaves a byte in the signal pipe; the
// byte stays there, so that the main loop sees it as well.
void HoldUntilEnd(uint64_t bytes)
{
    std::cout << ("held " + std::to_string(bytes) + "\n") << std::flush;
    pollfd end{g_signalPipe[0], POLLIN, 0};
    while (::poll(&end, 1, -1) <= 0)
    {
    }
}

bool ParseRecord(const std::string& hex, std::array<uint8_t, 16>& record)
{
    if (hex.size() != 32)
        return false;
    for (size_t i = 0; i < 16; ++i)
    {
        unsigned long value;
        if (!ParseNumber("0x" + hex.substr(2 * i, 2), 0xFF, value))
            return false;
        record[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// Runs one command line; false for quit.
bool RunCommand(VirtualInstrument::CServer& server, const std::string& line)
{
    std::istringstream words(line);
    std::string command, first, second;
    words >> command >> first >> second;
    unsigned long number = 0;
    std::string error;
    if (command == "quit")
        return false;
    if (command == "plug")
    {
        if (!server.Plug(error))
            std::cerr << error << "\n";
    }
    else if (command == "unplug")
        server.Unplug();
    else if (command == "busy" && (first == "on" || first == "off"))
        server.SetBusy(first == "on");
    else if (command == "drop")
        server.DropConnection();
    else if (command == "interrupt")
    {
        std::array<uint8_t, 16> record{};
        if (!ParseRecord(first, record))
            std::cerr << "interrupt needs 32 hex digits\n";
        else if (!server.Engine().SendInterrupt(record))
            std::cerr << "no session takes interrupt records\n";
    }
    else if (command == "fail-request" && ParseNumber(first, 0xFF, number) && (second == "on" || second == "off"))
        server.Engine().SetVendorRequestFails(static_cast<uint8_t>(number), second == "on");
    else if (command == "reply-length" && ParseNumber(first, 0xFF, number))
    {
        unsigned long length = 0;
        if (second == "full")
            server.Engine().SetVendorReplyLength(static_cast<uint8_t>(number), std::nullopt);
        else if (ParseNumber(second, 255, length))
            server.Engine().SetVendorReplyLength(static_cast<uint8_t>(number), length);
        else
            std::cerr << "reply-length needs a byte count or full\n";
    }
    else if (!command.empty())
        std::cerr << "unknown command: " << line << "\n";
    std::cout << "ok " << command << std::endl;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    SOptions options;
    const std::string problem = ParseOptions(argc, argv, options);
    if (!problem.empty())
        return Usage(problem);
    if (::pipe(g_signalPipe) != 0)
        return 1;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    VirtualInstrument::CServer server(options.folder, options.name, options.identity);
    VirtualInstrument::RegisterFirmwareProtocols(server.Engine());
    std::string error;
    // Before the flash store opens: it drops the unfinished writes of a run that ended.
    if (!server.ClaimSocketPath(error))
    {
        std::cerr << "velloria-virtual-instrument: " << error << "\n";
        return 1;
    }
    if (!options.flashFolder.empty())
    {
        std::error_code ec;
        std::filesystem::create_directories(options.flashFolder, ec);
        if (ec)
        {
            std::cerr << "velloria-virtual-instrument: cannot use " << options.flashFolder << ": " << ec.message()
                      << "\n";
            return 1;
        }
        auto fileTransfer = std::make_unique<VirtualInstrument::CFileTransferHandler>(
            options.flashFolder, VirtualInstrument::ProfileForProduct(options.identity.productId));
        if (const auto bytes = options.holdAfterBytes)
            fileTransfer->HoldAfterBytes(*bytes, [bytes] { HoldUntilEnd(*bytes); });
        server.Engine().RegisterProtocol(std::move(fileTransfer));
    }
    if (options.isPlugged && !server.Plug(error))
    {
        std::cerr << "velloria-virtual-instrument: " << error << "\n";
        return 1;
    }
    std::cout << "ready " << server.GetSocketPath() << std::endl;

    bool isInputOpen = true;
    std::string pending;
    for (;;)
    {
        pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, isInputOpen ? 2 : 1, -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (!isInputOpen || !fds[1].revents)
            continue;
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof(chunk));
        if (got <= 0)
        {
            // Without a command stream the instrument runs until it is signalled.
            isInputOpen = false;
            continue;
        }
        pending.append(chunk, static_cast<size_t>(got));
        size_t end;
        bool isQuitting = false;
        while (!isQuitting && (end = pending.find('\n')) != std::string::npos)
        {
            isQuitting = !RunCommand(server, pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        if (isQuitting)
            break;
    }
    // Lets go of a hold, which would keep the unplug waiting.
    OnSignal(0);
    server.Unplug();
    return 0;
}
