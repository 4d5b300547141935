#pragma once

// Virtual instruments in a private socket folder that the USB layer of the test program watches,
// each answering the control protocol.

#include "common/TempDir.h"

#include "engine/Server.h"
#include "engine/protocols/Ctrl.h"
#include "platform/VirtualInstrumentWire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVirtualInstruments
{
public:
    CVirtualInstruments()
    {
        setenv(Velloria::VirtualWire::FolderVariable, m_folder.Path().c_str(), 1);
    }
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

    static void Plug(VirtualInstrument::CServer& server)
    {
        std::string error;
        ASSERT_TRUE(server.Plug(error)) << error;
    }

    static void WithCtrl(VirtualInstrument::CServer& server,
                         const std::function<void(VirtualInstrument::CCtrlHandler&)>& body)
    {
        server.Engine().WithProtocol(7, [&](VirtualInstrument::IProtocolHandler* handler) {
            body(*static_cast<VirtualInstrument::CCtrlHandler*>(handler));
        });
    }

private:
    CTempDir m_folder;
    std::vector<std::unique_ptr<VirtualInstrument::CServer>> m_servers;
};
