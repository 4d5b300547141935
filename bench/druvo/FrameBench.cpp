// Framing a message with a data field and checking it again, for frames up to the largest one a
// USB read delivers (0xC000 bytes). The CRC over the frame dominates both directions.
#include "druvo/Port/BitStream.h"
#include "druvo/Port/MsgBase.h"
#include "druvo/Port/PortUSBBase.h"
#include "druvo/Port/ProtocolBase.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace Druvo::Port;

class CBenchPort : public CPortUSBBase
{
  public:
    void SendSync(CBitStream&) override {}
    int SendAsync(CProtocolBase*, CBitStream&) override { return 0; }
};

class CDataProtocol : public CProtocolBase
{
  public:
    using CProtocolBase::CProtocolBase;
    void Receive(CBitStream& stream, const SHeader& header) override
    {
        m_data = stream.ReadBytesInPlace(header.payloadLength);
        stream.ReadU16();
    }
    int GetProtocolId() const override { return 12; }
    const uint8_t* m_data = nullptr;
};

// A message carrying a block of data bytes.
class CDataMsg : public CMsgBase
{
  public:
    CDataMsg(CProtocolBase* protocol, const std::vector<uint8_t>& data) : CMsgBase(protocol), m_data(data) {}
    int Write(CBitStream& s) override
    {
        WriteHeader(s, 16);
        s.WriteBytes(m_data.data(), static_cast<uint32_t>(m_data.size()));
        return WriteTrailer(s);
    }
    int Read(CBitStream&) override { return -1; }
    const std::vector<uint8_t>& m_data;
};

void FrameAndParse(benchmark::State& state)
{
    const auto frameBytes = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> data(frameBytes - FrameOverheadBytes);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 131 + 7);
    std::vector<uint8_t> buffer(frameBytes);
    CBenchPort port;
    CDataProtocol protocol(&port, 10);
    port.RegisterProtocol(&protocol);
    for (auto _ : state)
    {
        CBitStream out(buffer.data(), frameBytes * 8);
        CDataMsg msg(&protocol, data);
        benchmark::DoNotOptimize(msg.Write(out));
        CBitStream in(buffer.data(), frameBytes * 8);
        benchmark::DoNotOptimize(port.ParseFrame(in, frameBytes));
        benchmark::DoNotOptimize(protocol.m_data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frameBytes * 2);
}
BENCHMARK(FrameAndParse)->Arg(18)->Arg(256)->Arg(4096)->Arg(0x4000)->Arg(0xC000);

// The field coder alone: 32-bit fields written and read back at an odd bit offset.
void UnalignedFields(benchmark::State& state)
{
    std::vector<uint8_t> buffer(4096 + 8);
    for (auto _ : state)
    {
        std::fill(buffer.begin(), buffer.end(), 0);
        CBitStream s(buffer.data(), static_cast<uint32_t>(buffer.size() * 8));
        s.SetPosition(3);
        for (uint32_t i = 0; i < 1024; ++i)
            s.WriteU32(i * 2654435761u);
        s.SetPosition(3);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < 1024; ++i)
            sum += s.ReadU32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096 * 2);
}
BENCHMARK(UnalignedFields);
} // namespace
