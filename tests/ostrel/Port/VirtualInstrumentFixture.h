#pragma once

// Virtual instruments in a private socket folder that the USB layer of the test program watches,
// each answering the control protocol.

#include "common/TempDir.h"

#include "engine/Server.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/Ctrl.h"
#include "engine/protocols/FileTransfer.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"
#include "platform/VirtualInstrumentWire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVirtualInstruments
{
  public:
    CVirtualInstruments() { setenv(Velloria::VirtualWire::FolderVariable, m_folder.Path().c_str(), 1); }
    ~CVirtualInstruments()
    {
        m_servers.clear();
        unsetenv(Velloria::VirtualWire::FolderVariable);
    }

    // A supported instrument by default: product 7, main CPU, firmware 3.12.
    static VirtualInstrument::SIdentity Supported()
    {
        VirtualInstrument::SIdentity identity;
        identity.productId = 7;
        identity.cpuKind = 0;
        identity.version = 312;
        identity.product = "Vokra Test";
        return identity;
    }

    // Makes an instrument (not yet plugged in) and returns its server.
    VirtualInstrument::CServer& Add(const std::string& name, VirtualInstrument::SIdentity identity = Supported())
    {
        m_servers.push_back(std::make_unique<VirtualInstrument::CServer>(m_folder.Path().string(), name, identity));
        m_servers.back()->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CCtrlHandler>());
        return *m_servers.back();
    }

    // A supported instrument that also answers the display, note-event and file-transfer
    // protocols, with the partitions of product 7 on a flash store in the folder and frames of up
    // to 0xC000 bytes.
    VirtualInstrument::CServer& AddWithFlash(const std::string& name, const std::filesystem::path& flash)
    {
        VirtualInstrument::SIdentity identity = Supported();
        identity.maxMessageSize = 0xC000;
        VirtualInstrument::CServer& server = Add(name, identity);
        server.Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CUIHandler>());
        server.Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CMIDIXHandler>());
        server.Engine().RegisterProtocol(
            std::make_unique<VirtualInstrument::CFileTransferHandler>(flash, VirtualInstrument::ProfileForProduct(7)));
        return server;
    }

    static void Plug(VirtualInstrument::CServer& server)
    {
        std::string error;
        ASSERT_TRUE(server.Plug(error)) << error;
    }

    static void WithCtrl(VirtualInstrument::CServer& server,
                         const std::function<void(VirtualInstrument::CCtrlHandler&)>& body)
    {
        server.Engine().WithProtocol(7, [&](VirtualInstrument::IProtocolHandler* handler)
                                     { body(*static_cast<VirtualInstrument::CCtrlHandler*>(handler)); });
    }

  private:
    CTempDir m_folder;
    std::vector<std::unique_ptr<VirtualInstrument::CServer>> m_servers;
};
