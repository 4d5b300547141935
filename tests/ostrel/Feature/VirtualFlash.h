#pragma once

// What the feature tests read back from a virtual instrument and from the manager's log: the files on
// its flash with their bytes, the log's last lines and the status texts the features wrote.
#include "ostrel/Port/VirtualInstrumentFixture.h"
#include "ostrel/USBManager/ManagerFakes.h"

#include "engine/flash/FlashStore.h"
#include "engine/protocols/FileTransfer.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace VirtualFlash
{
// (bank, slot) -> name and bytes.
using CFlashPicture = std::map<std::pair<int, int>, std::pair<std::string, std::string>>;

// Runs body on the flash store behind the instrument's file-transfer protocol.
inline void WithStore(VirtualInstrument::CServer& vi, const std::function<void(VirtualInstrument::CFlashStore&)>& body)
{
    vi.Engine().WithProtocol(12, [&](VirtualInstrument::IProtocolHandler* h)
                             { body(static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store()); });
}

inline CFlashPicture Picture(VirtualInstrument::CServer& vi, int partition)
{
    CFlashPicture picture;
    WithStore(vi,
              [&](auto& store)
              {
                  for (const auto& [key, file] : store.GetFiles(partition))
                  {
                      const auto data = store.ReadData(partition, key.first, key.second);
                      picture[key] = {file.name, std::string(data.begin(), data.end())};
                  }
              });
    return picture;
}

// The log's last 40 lines, for a failure message.
inline std::string Tail(const Log& log)
{
    std::string text;
    for (size_t i = log.size() > 40 ? log.size() - 40 : 0; i < log.size(); ++i)
        text += log[i] + "\n";
    return text;
}

// The status texts of the main window, in order.
inline std::vector<std::string> Statuses(const Log& log)
{
    std::vector<std::string> texts;
    for (const std::string& line : log)
        if (line.rfind("win: status 0 ", 0) == 0)
            texts.push_back(line.substr(14));
    return texts;
}
} // namespace VirtualFlash
