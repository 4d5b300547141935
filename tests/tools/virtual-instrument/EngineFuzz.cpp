// The virtual instrument's firmware facing a host that sends anything: frames of every family
// with any code and payload (and frames that fail the frame check), control setups and driver
// queries, sessions opened and dropped; and its flash store loading an index file of any
// content. The instrument must answer or record a bad frame, never crash, and keep every file it
// stores inside its flash folder.
//
// Input: byte 0 picks what the flash index of the first partition holds before the engine starts
// (even: the input's tail after a 0xFF byte, odd: nothing); then steps, each led by a byte whose
// low 2 bits pick it:
//   0 a frame: family (1 byte), version (1), code (1), payload length (2, big-endian), payload
//   1 raw bytes as one bulk transfer: length (1), bytes
//   2 a control setup: 8 bytes
//   3 a driver query (1 byte), or every 4th time the session drops and opens again
#include "engine/Engine.h"
#include "engine/Firmware.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"

#include "common/FuzzSeeds.h"
#include "common/TempDir.h"
#include "druvo/FuzzFrame.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
class CSink : public VirtualInstrument::ITransport
{
  public:
    bool SendDatagram(uint8_t, const std::vector<uint8_t>& body) override
    {
        if (body.size() > 0x10000)
            __builtin_trap();
        return true;
    }
    void Drop() override {}
};

const uint32_t Families[] = {7, 6, 13, 10, 12};

std::vector<uint8_t> Frame(uint32_t family, uint32_t version, uint32_t code, const uint8_t* payload, size_t size)
{
    CFuzzInputWriter frame;
    frame.U32BE(0).U32BE(family).U32BE(version).U32BE(code).Bytes(payload, size).U16BE(0);
    std::vector<uint8_t> bytes = frame.Get();
    PutFrameLength(bytes);
    PutFrameCrc(bytes);
    return bytes;
}
} // namespace

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    std::vector<FuzzInput> seeds;
    for (uint8_t family = 0; family < 5; ++family)
    {
        CFuzzInputWriter seed;
        seed.U8(1);
        for (uint8_t code = 0; code < 64; code += 3)
            seed.U8(0).U8(family).U8(family == 4 ? 10 : 1).U8(code).U16BE(8).U32BE(1).U32BE(0x00010001);
        seed.U8(3).U8(0).U8(2).Bytes("\xC0\x06\x00\x00\x00\x00\xFF\x00", 8);
        seeds.push_back(seed.Get());
    }
    // An index with a file, a dependency and lines that lie.
    CFuzzInputWriter index;
    index.U8(0).U8(0xFF).Text("velloria-flash 1\ndeleted 4\nfile 1 1 100 4 0 0 0 0 0 41 1\n"
                              "dep 1 2 3 4 5 6 7 42\nfile 999 -3 1 1 1 1 1 1 1 zz 1\ndeleted -1\n");
    seeds.push_back(index.Get());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x10000)
        return 0;
    CTempDir flash;
    const uint8_t* end = data + size;
    if (data[0] % 2 == 0)
    {
        const uint8_t* marker = std::find(data + 1, end, 0xFF);
        std::filesystem::create_directories(flash.Path() / "p0");
        std::ofstream(flash.Path() / "p0" / "index", std::ios::binary)
            .write(reinterpret_cast<const char*>(marker + (marker < end)), end - marker - (marker < end));
        end = marker;
    }

    VirtualInstrument::CEngine engine(VirtualInstrument::SIdentity{});
    VirtualInstrument::RegisterFirmwareProtocols(engine);
    engine.RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
        flash.Path(), VirtualInstrument::ProfileForProduct(35)));
    CSink sink;
    engine.AttachSession(&sink);

    const uint8_t* at = data + 1;
    auto byte = [&] { return at < end ? *at++ : uint8_t(0); };
    int queries = 0;
    while (at < end)
    {
        switch (byte() % 4)
        {
        case 0:
        {
            const uint32_t family = Families[byte() % 5];
            const uint32_t version = byte();
            const uint32_t code = byte();
            size_t length = size_t(byte()) << 8;
            length |= byte();
            length = std::min<size_t>(length, static_cast<size_t>(end - at));
            const std::vector<uint8_t> frame = Frame(family, version, code, at, length);
            at += length;
            engine.HandleBulkOut(frame.data(), frame.size());
            break;
        }
        case 1:
        {
            const size_t stated = byte();
            const size_t length = std::min<size_t>(stated, static_cast<size_t>(end - at));
            engine.HandleBulkOut(at, length);
            at += length;
            break;
        }
        case 2:
        {
            uint8_t setup[8] = {};
            for (uint8_t& b : setup)
                b = byte();
            engine.HandleControl(setup);
            break;
        }
        default:
            if (++queries % 4 == 0)
            {
                engine.DetachSession();
                engine.AttachSession(&sink);
            }
            else
                engine.HandleDriverQuery(byte());
            break;
        }
    }
    engine.DetachSession();
    return 0;
}
