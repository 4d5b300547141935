// Feeds arbitrary bytes through the frame check to the file-transfer readers at every version; the
// length field and CRC are put right for most inputs so that the payload reaches them. Each message
// read is written again into a buffer just large enough, which exercises the writers' bounds.
#include "druvo/Port/BitStream.h"
#include "druvo/Protocol/FileTransfer/FileTransferBase.h"

#include "KeepEveryMessage.h"

#include "common/DruvoTestPort.h"

#include "../../FuzzFrame.h"

#include <cstdint>
#include <vector>

using namespace Druvo::Protocol::FileTransfer;

namespace
{
class CSink : public CKeepEveryMessage<CSink>
{
  public:
    using CKeepEveryMessage::CKeepEveryMessage;

    template <class T> void Keep(const T& m)
    {
        T copy(m);
        std::vector<uint8_t> buffer(m.GetHeader().payloadLength + 18);
        Druvo::Port::CBitStream stream(buffer.data(), static_cast<uint32_t>(buffer.size() * 8));
        copy.Write(stream);
        if constexpr (std::is_same_v<T, CRpyPartList>)
            if (m.m_entries.size() > MaxPartitionEntries)
                __builtin_trap();
        if constexpr (std::is_same_v<T, CRpyBankList>)
            if (m.m_entries.size() > MaxBankEntries)
                __builtin_trap();
        if constexpr (std::is_base_of_v<CDepBase, T>)
            if (m.m_entries.size() > MaxDependencyEntries)
                __builtin_trap();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xC000)
        return 0;
    std::vector<uint8_t> frame(data, data + size);
    if (size >= 18 && (data[size - 1] & 3) != 0)
    {
        PutFrameLength(frame);
        frame[4] = frame[5] = frame[6] = 0, frame[7] = 12;
        PutFrameCrc(frame);
    }
    CDruvoTestPort port;
    CSink sink(&port);
    port.RegisterProtocol(&sink);
    port.Deliver(frame);
    return 0;
}
