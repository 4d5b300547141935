/*
 * Declares the receiving side of the file-transfer protocol as one handler per message. A derived
 * class supplies the handlers; Receive picks one by the frame's code and calls it with the decoded
 * message. The handlers for invalidations, queries and requests come first and those for the
 * answers follow, so a class acting as one end finds its own half together. Nearly all are pure
 * virtual, so that a message added later cannot be overlooked by a derived class.
 */
#pragma once

#include "druvo/Port/ProtocolBase.h"
#include "druvo/Protocol/FileTransfer/FileTransferMessages.h"

namespace Druvo::Protocol::FileTransfer
{
// Decodes the file-transfer protocol's frames and hands each message to its handler. Frames of a
// version outside 3 .. 10 and unknown codes are dropped without a report; a frame too short for
// its message is dropped and the port reports it as a bad frame. The message lives only during the
// handler's call (the data of CAckFileRead and CReqFileWrite points into the received frame).
class CFileTransferBase : public Port::CProtocolBase
{
  public:
    // The version given here is what CMessage::Write uses to choose the layout of outgoing
    // messages. It does not narrow what is accepted: an object made for version 5 still takes
    // frames of versions 3 to 10, each decoded by the version in its own header.
    CFileTransferBase(Port::CPortBase* port, int version = DefaultVersion) : CProtocolBase(port, version) {}

    // Reached through the base class for frames of this protocol's id; the handlers run inside
    // this call, so a slow handler holds up its caller.
    void Receive(Port::CBitStream& stream, const Port::SHeader& header) override;
    int GetProtocolId() const override { return ProtocolId; }

    // A derived class must define each pure handler before it can be created, including those for
    // messages its end never expects; an empty body is enough for these.
    virtual void OnInvalidateFile(const CInvalidateFile& msg) = 0;
    virtual void OnInvalidateBank(const CInvalidateBank& msg) = 0;
    virtual void OnInvalidatePart(const CInvalidatePart& msg) = 0;
    // Has an empty body instead of being pure, as does OnRpyContentVersion, so a derived class may
    // leave both out. A misspelt override of either would therefore compile and never be called,
    // unless it is marked override.
    virtual void OnQryContentVersion(const CQryContentVersion&){};
    virtual void OnReqFileConvert(const CReqFileConvert& msg) = 0;
    virtual void OnReqFileSetDependency(const CReqFileSetDependency& msg) = 0;
    virtual void OnReqFileSetCategory(const CReqFileSetCategory& msg) = 0;
    virtual void OnQryFileGetFocus(const CQryFileGetFocus& msg) = 0;
    virtual void OnReqFileSetFocus(const CReqFileSetFocus& msg) = 0;
    virtual void OnQryFileGetDependency(const CQryFileGetDependency& msg) = 0;
    virtual void OnReqInvalidateEnable(const CReqInvalidateEnable& msg) = 0;
    virtual void OnReqReset(const CReqReset& msg) = 0;
    virtual void OnReqEraseCancel(const CReqEraseCancel& msg) = 0;
    virtual void OnQryEraseStatus(const CQryEraseStatus& msg) = 0;
    virtual void OnReqEraseAll(const CReqEraseAll& msg) = 0;
    virtual void OnReqEraseBlock(const CReqEraseBlock& msg) = 0;
    virtual void OnQryFileInfo(const CQryFileInfo& msg) = 0;
    virtual void OnQryFileIterate(const CQryFileIterate& msg) = 0;
    virtual void OnReqFileRename(const CReqFileRename& msg) = 0;
    virtual void OnReqFileSwap(const CReqFileSwap& msg) = 0;
    virtual void OnReqFileMove(const CReqFileMove& msg) = 0;
    virtual void OnReqFileCopy(const CReqFileCopy& msg) = 0;
    virtual void OnReqFileDelete(const CReqFileDelete& msg) = 0;
    virtual void OnReqFileRead(const CReqFileRead& msg) = 0;
    // A handler that puts the write off until later must copy the bytes first; copying the message
    // copies only the pointer.
    virtual void OnReqFileWrite(const CReqFileWrite& msg) = 0;
    virtual void OnReqFileClose(const CReqFileClose& msg) = 0;
    virtual void OnReqFileOpen(const CReqFileOpen& msg) = 0;
    virtual void OnReqFileCreate(const CReqFileCreate& msg) = 0;
    virtual void OnQryPartState(const CQryPartState& msg) = 0;
    virtual void OnReqEnd(const CReqEnd& msg) = 0;
    virtual void OnReqBegin(const CReqBegin& msg) = 0;
    virtual void OnQryBankList(const CQryBankList& msg) = 0;
    virtual void OnQryPartList(const CQryPartList& msg) = 0;
    virtual void OnRpyContentVersion(const CRpyContentVersion&){};
    virtual void OnAckFileConvert(const CAckFileConvert& msg) = 0;
    virtual void OnAckFileSetDependency(const CAckFileSetDependency& msg) = 0;
    virtual void OnAckFileSetCategory(const CAckFileSetCategory& msg) = 0;
    virtual void OnRpyFileGetFocus(const CRpyFileGetFocus& msg) = 0;
    virtual void OnAckFileSetFocus(const CAckFileSetFocus& msg) = 0;
    virtual void OnRpyFileGetDependency(const CRpyFileGetDependency& msg) = 0;
    virtual void OnAckInvalidateEnable(const CAckInvalidateEnable& msg) = 0;
    virtual void OnAckReset(const CAckReset& msg) = 0;
    virtual void OnAckEraseCancel(const CAckEraseCancel& msg) = 0;
    virtual void OnRpyEraseStatus(const CRpyEraseStatus& msg) = 0;
    virtual void OnAckEraseAll(const CAckEraseAll& msg) = 0;
    virtual void OnAckEraseBlock(const CAckEraseBlock& msg) = 0;
    virtual void OnRpyFileInfo(const CRpyFileInfo& msg) = 0;
    // An answer carries its own result code, so a handler should look at that before using the
    // other fields.
    virtual void OnRpyFileIterate(const CRpyFileIterate& msg) = 0;
    virtual void OnAckFileRename(const CAckFileRename& msg) = 0;
    virtual void OnAckFileSwap(const CAckFileSwap& msg) = 0;
    virtual void OnAckFileMove(const CAckFileMove& msg) = 0;
    virtual void OnAckFileCopy(const CAckFileCopy& msg) = 0;
    virtual void OnAckFileDelete(const CAckFileDelete& msg) = 0;
    // The answer names its bank, location and offset itself, so a chunk can be placed without
    // remembering the request.
    virtual void OnAckFileRead(const CAckFileRead& msg) = 0;
    virtual void OnAckFileWrite(const CAckFileWrite& msg) = 0;
    virtual void OnAckFileClose(const CAckFileClose& msg) = 0;
    virtual void OnAckFileOpen(const CAckFileOpen& msg) = 0;
    virtual void OnAckFileCreate(const CAckFileCreate& msg) = 0;
    virtual void OnRpyPartState(const CRpyPartState& msg) = 0;
    virtual void OnAckEnd(const CAckEnd& msg) = 0;
    virtual void OnAckBegin(const CAckBegin& msg) = 0;
    virtual void OnRpyBankList(const CRpyBankList& msg) = 0;
    virtual void OnRpyPartList(const CRpyPartList& msg) = 0;
};
} // namespace Druvo::Protocol::FileTransfer
