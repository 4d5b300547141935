#pragma once

// Virtual instruments for the running program: the firmware's protocols and a flash store of the
// model kept in a folder, so that what the program wrote can be read back byte for byte.
#include "ostrel/Port/VirtualInstrumentFixture.h"

#include "engine/Firmware.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// Adds the instrument `name` of the product and firmware version, its flash in flash/name; a
// maxMessageSize of 0 keeps the identity's own.
inline VirtualInstrument::CServer& AddAppInstrument(CVirtualInstruments& instruments, const std::filesystem::path& flash,
                                                    const std::string& name, uint16_t product, uint16_t version,
                                                    uint16_t variant = 0, uint32_t maxMessageSize = 0)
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
