// Feeds arbitrary bytes through the frame check to the file-transfer readers at every version; the
// length field and CRC are put right for most inputs so that the payload reaches them. Each message
// read is written again into a buffer just large enough, which exercises the writers' bounds.
#include "druvo/Port/BitStream.h"
#include "druvo/Protocol/FileTransfer/FileTransferBase.h"

#include "common/DruvoTestPort.h"

#include "Common/Crc16.h"

#include <cstdint>
#include <vector>

using namespace Druvo::Protocol::FileTransfer;

namespace
{
class CSink : public CFileTransferBase
{
  public:
    using CFileTransferBase::CFileTransferBase;

    void OnInvalidateFile(const CInvalidateFile& m) override { Keep(m); }
    void OnInvalidateBank(const CInvalidateBank& m) override { Keep(m); }
    void OnInvalidatePart(const CInvalidatePart& m) override { Keep(m); }
    void OnQryContentVersion(const CQryContentVersion& m) override { Keep(m); }
    void OnReqFileConvert(const CReqFileConvert& m) override { Keep(m); }
    void OnReqFileSetDependency(const CReqFileSetDependency& m) override { Keep(m); }
    void OnReqFileSetCategory(const CReqFileSetCategory& m) override { Keep(m); }
    void OnQryFileGetFocus(const CQryFileGetFocus& m) override { Keep(m); }
    void OnReqFileSetFocus(const CReqFileSetFocus& m) override { Keep(m); }
    void OnQryFileGetDependency(const CQryFileGetDependency& m) override { Keep(m); }
    void OnReqInvalidateEnable(const CReqInvalidateEnable& m) override { Keep(m); }
    void OnReqReset(const CReqReset& m) override { Keep(m); }
    void OnReqEraseCancel(const CReqEraseCancel& m) override { Keep(m); }
    void OnQryEraseStatus(const CQryEraseStatus& m) override { Keep(m); }
    void OnReqEraseAll(const CReqEraseAll& m) override { Keep(m); }
    void OnReqEraseBlock(const CReqEraseBlock& m) override { Keep(m); }
    void OnQryFileInfo(const CQryFileInfo& m) override { Keep(m); }
    void OnQryFileIterate(const CQryFileIterate& m) override { Keep(m); }
    void OnReqFileRename(const CReqFileRename& m) override { Keep(m); }
    void OnReqFileSwap(const CReqFileSwap& m) override { Keep(m); }
    void OnReqFileMove(const CReqFileMove& m) override { Keep(m); }
    void OnReqFileCopy(const CReqFileCopy& m) override { Keep(m); }
    void OnReqFileDelete(const CReqFileDelete& m) override { Keep(m); }
    void OnReqFileRead(const CReqFileRead& m) override { Keep(m); }
    void OnReqFileWrite(const CReqFileWrite& m) override { Keep(m); }
    void OnReqFileClose(const CReqFileClose& m) override { Keep(m); }
    void OnReqFileOpen(const CReqFileOpen& m) override { Keep(m); }
    void OnReqFileCreate(const CReqFileCreate& m) override { Keep(m); }
    void OnQryPartState(const CQryPartState& m) override { Keep(m); }
    void OnReqEnd(const CReqEnd& m) override { Keep(m); }
    void OnReqBegin(const CReqBegin& m) override { Keep(m); }
    void OnQryBankList(const CQryBankList& m) override { Keep(m); }
    void OnQryPartList(const CQryPartList& m) override { Keep(m); }
    void OnRpyContentVersion(const CRpyContentVersion& m) override { Keep(m); }
    void OnAckFileConvert(const CAckFileConvert& m) override { Keep(m); }
    void OnAckFileSetDependency(const CAckFileSetDependency& m) override { Keep(m); }
    void OnAckFileSetCategory(const CAckFileSetCategory& m) override { Keep(m); }
    void OnRpyFileGetFocus(const CRpyFileGetFocus& m) override { Keep(m); }
    void OnAckFileSetFocus(const CAckFileSetFocus& m) override { Keep(m); }
    void OnRpyFileGetDependency(const CRpyFileGetDependency& m) override { Keep(m); }
    void OnAckInvalidateEnable(const CAckInvalidateEnable& m) override { Keep(m); }
    void OnAckReset(const CAckReset& m) override { Keep(m); }
    void OnAckEraseCancel(const CAckEraseCancel& m) override { Keep(m); }
    void OnRpyEraseStatus(const CRpyEraseStatus& m) override { Keep(m); }
    void OnAckEraseAll(const CAckEraseAll& m) override { Keep(m); }
    void OnAckEraseBlock(const CAckEraseBlock& m) override { Keep(m); }
    void OnRpyFileInfo(const CRpyFileInfo& m) override { Keep(m); }
    void OnRpyFileIterate(const CRpyFileIterate& m) override { Keep(m); }
    void OnAckFileRename(const CAckFileRename& m) override { Keep(m); }
    void OnAckFileSwap(const CAckFileSwap& m) override { Keep(m); }
    void OnAckFileMove(const CAckFileMove& m) override { Keep(m); }
    void OnAckFileCopy(const CAckFileCopy& m) override { Keep(m); }
    void OnAckFileDelete(const CAckFileDelete& m) override { Keep(m); }
    void OnAckFileRead(const CAckFileRead& m) override { Keep(m); }
    void OnAckFileWrite(const CAckFileWrite& m) override { Keep(m); }
    void OnAckFileClose(const CAckFileClose& m) override { Keep(m); }
    void OnAckFileOpen(const CAckFileOpen& m) override { Keep(m); }
    void OnAckFileCreate(const CAckFileCreate& m) override { Keep(m); }
    void OnRpyPartState(const CRpyPartState& m) override { Keep(m); }
    void OnAckEnd(const CAckEnd& m) override { Keep(m); }
    void OnAckBegin(const CAckBegin& m) override { Keep(m); }
    void OnRpyBankList(const CRpyBankList& m) override { Keep(m); }
    void OnRpyPartList(const CRpyPartList& m) override { Keep(m); }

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
        const auto length = static_cast<uint32_t>(size);
        frame[0] = static_cast<uint8_t>(length >> 24), frame[1] = static_cast<uint8_t>(length >> 16);
        frame[2] = static_cast<uint8_t>(length >> 8), frame[3] = static_cast<uint8_t>(length);
        frame[4] = frame[5] = frame[6] = 0, frame[7] = 12;
        const uint16_t crc = Crc16Update(frame.data(), length - 2, 0xFFFF);
        frame[size - 2] = static_cast<uint8_t>(crc >> 8);
        frame[size - 1] = static_cast<uint8_t>(crc);
    }
    CDruvoTestPort port;
    CSink sink(&port);
    port.RegisterProtocol(&sink);
    port.Deliver(frame);
    return 0;
}
