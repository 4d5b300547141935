#pragma once

// A virtual instrument of product 7 with a flash folder, served on a socket in a folder of its own,
// and the program's USB port on it through the virtual backend: the whole instrument link up to the
// protocols. The folder is announced in the environment while it lives, so that the factory's
// backend finds it. A protocol client made on the port must be deleted before this.

#include "Port/PortUSB.h"
#include "USB/CDeviceFilter.h"
#include "USB/CFactory.h"

#include "common/TempDir.h"

#include "engine/Server.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "platform/UsbBackend.h"
#include "platform/VirtualInstrumentWire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

struct SSocketInstrument
{
    explicit SSocketInstrument(uint32_t maxMessageSize)
    {
        setenv(Velloria::VirtualWire::FolderVariable, sockets.Path().c_str(), 1);
        VirtualInstrument::SIdentity identity;
        identity.productId = 7;
        identity.product = "Vokra Test";
        identity.maxMessageSize = maxMessageSize;
        server = std::make_unique<VirtualInstrument::CServer>(sockets.Path().string(), "keys", identity);
        server->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
            flash.Path(), VirtualInstrument::ProfileForProduct(7)));
        std::string error;
        EXPECT_TRUE(server->Plug(error)) << error;
        factory = std::make_unique<Ostrel::USB::CFactory>(&owner, wxID_ANY);
        port = std::make_unique<Ostrel::Port::CPortUSB>(factory.get(), Ostrel::USB::CDeviceFilter(0, {7}), &owner);
    }
    ~SSocketInstrument()
    {
        port.reset();
        factory.reset();
        server.reset();
        unsetenv(Velloria::VirtualWire::FolderVariable);
    }
    SSocketInstrument(const SSocketInstrument&) = delete;
    SSocketInstrument& operator=(const SSocketInstrument&) = delete;

    // How many requests of the code the instrument's file-transfer firmware has received (read
    // under the engine's lock: the instrument runs on a thread of its own).
    unsigned RequestCount(uint32_t code)
    {
        unsigned count = 0;
        server->Engine().WithProtocol(
            12, [&](VirtualInstrument::IProtocolHandler* h)
            { count = static_cast<VirtualInstrument::CFileTransferHandler*>(h)->GetRequestCount(code); });
        return count;
    }

    CTempDir sockets;
    CTempDir flash;
    wxEvtHandler owner;
    std::unique_ptr<VirtualInstrument::CServer> server;
    std::unique_ptr<Ostrel::USB::CFactory> factory;
    std::unique_ptr<Ostrel::Port::CPortUSB> port;
};
