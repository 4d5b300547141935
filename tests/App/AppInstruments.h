#pragma once

// Virtual instruments for the running program: the firmware's protocols and a flash store of the
// model kept in a folder, so that what the program wrote can be read back byte for byte.
#include "ostrel/Port/VirtualInstrumentFixture.h"

#include "common/PcSoundFile.h"
#include "engine/Firmware.h"
#include "engine/flash/FlashStore.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Adds the instrument `name` of the product and firmware version, its flash in flash/name; a
// maxMessageSize of 0 keeps the identity's own.
inline VirtualInstrument::CServer& AddAppInstrument(CVirtualInstruments& instruments,
                                                    const std::filesystem::path& flash, const std::string& name,
                                                    uint16_t product, uint16_t version, uint16_t variant = 0,
                                                    uint32_t maxMessageSize = 0)
{
    VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
    identity.productId = product;
    identity.version = version;
    identity.variant = variant;
    if (maxMessageSize != 0)
        identity.maxMessageSize = maxMessageSize;
    identity.serial = "VI-" + name;
    VirtualInstrument::CServer& server = instruments.Add(name, identity);
    VirtualInstrument::RegisterFirmwareProtocols(server.Engine());
    server.Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
        flash / name, VirtualInstrument::ProfileForProduct(product)));
    return server;
}

// Puts a file straight into the instrument's flash: `size` bytes of the first letter of its name. A
// program names the sounds it uses, by their names, in soundPartition.
inline void PutAppFile(VirtualInstrument::CServer& server, int partition, int bank, int slot, const std::string& name,
                       const std::string& extension, size_t size, const std::vector<std::string>& uses = {},
                       int soundPartition = 0)
{
    VirtualInstrument::SStoredFile file;
    file.name = name;
    file.size = static_cast<uint32_t>(size);
    file.type = TypeCode(extension);
    file.time = 1797500001;
    file.version = 6;
    for (const std::string& sound : uses)
    {
        VirtualInstrument::SStoredDependency d;
        d.present = 1;
        d.kind = 0;
        d.partition = static_cast<uint32_t>(soundPartition);
        d.name = sound;
        file.dependencies.push_back(d);
    }
    server.Engine().WithProtocol(12,
                                 [&](VirtualInstrument::IProtocolHandler* handler)
                                 {
                                     static_cast<VirtualInstrument::CFileTransferHandler*>(handler)->Store().Put(
                                         partition, bank, slot, file, std::vector<uint8_t>(size, uint8_t(name[0])));
                                 });
}
