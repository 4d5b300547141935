/*
 * Maps backend names to the functions that create them. CreateUsbBackend searches a fixed table
 * and calls the matching factory, and CreateDefaultUsbBackend lets an environment variable decide
 * which name goes into that same search. A null result means no backend, with the reason logged
 * for an unknown name or a missing folder.
 */
#include "platform/LibusbBackend.h"
#include "platform/UsbBackend.h"
#include "platform/VirtualBackend.h"
#include "platform/VirtualInstrumentWire.h"

#include <cstdlib>

namespace Velloria::Platform
{
namespace
{
struct SBackendEntry
{
    const char* name;
    std::unique_ptr<IUsbBackend> (*create)(const SUsbBackendOptions& options);
};

std::unique_ptr<IUsbBackend> MakeLibusb(const SUsbBackendOptions& options)
{
    return CreateLibusbBackend(options.vendorId);
}

std::unique_ptr<IUsbBackend> MakeVirtual(const SUsbBackendOptions& options)
{
    if (options.virtualFolder.empty())
    {
        LogUsb(std::string("virtual: no folder; set ") + VirtualWire::FolderVariable);
        return nullptr;
    }
    return CreateVirtualUsbBackend(options.virtualFolder);
}

constexpr SBackendEntry Backends[] = {
    {"libusb", MakeLibusb},
    {"virtual", MakeVirtual},
};
} // namespace

std::unique_ptr<IUsbBackend> CreateUsbBackend(const std::string& name, const SUsbBackendOptions& options)
{
    for (const SBackendEntry& entry : Backends)
        if (name == entry.name)
            return entry.create(options);
    LogUsb("no USB backend named " + name);
    return nullptr;
}

// The options come by value because the folder from the environment replaces the caller's. A
// variable that is set but empty counts as unset and selects libusb.
std::unique_ptr<IUsbBackend> CreateDefaultUsbBackend(SUsbBackendOptions options)
{
    const char* folder = std::getenv(VirtualWire::FolderVariable);
    if (folder && *folder)
    {
        options.virtualFolder = folder;
        return CreateUsbBackend("virtual", options);
    }
    return CreateUsbBackend("libusb", options);
}

std::vector<std::string> GetUsbBackendNames()
{
    std::vector<std::string> names;
    for (const SBackendEntry& entry : Backends)
        names.push_back(entry.name);
    return names;
}
} // namespace Velloria::Platform
