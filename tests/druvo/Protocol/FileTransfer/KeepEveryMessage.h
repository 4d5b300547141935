// A file-transfer protocol that hands every message it reads to Derived::Keep(const T&), where T is
// the message's own type.
#pragma once

#include "druvo/Protocol/FileTransfer/FileTransferBase.h"

namespace Druvo::Protocol::FileTransfer
{
// The cast to Derived is settled at compile time, so Keep need not be virtual and sees the static
// type of each message, which a single virtual function could not give it. The template argument
// must be the very class that inherits from this one: naming a sibling class instead still
// compiles, but the cast then points at an object that is not there. The inheritance must be
// accessible and non-virtual, or static_cast is rejected, and Keep must be public or opened to
// this class by a friend declaration.
template <class Derived> class CKeepEveryMessage : public CFileTransferBase
{
  public:
    using CFileTransferBase::CFileTransferBase;

    // The message is passed on by reference and no copy is made here, so a Keep that wants it
    // after returning has to store its own. Whatever Keep returns is dropped. The override keyword
    // makes the compiler reject a handler whose name or parameter type no longer matches the base,
    // where otherwise a new function would appear that nobody calls.
    void OnInvalidateFile(const CInvalidateFile& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnInvalidateBank(const CInvalidateBank& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnInvalidatePart(const CInvalidatePart& m) override { static_cast<Derived*>(this)->Keep(m); }
    // From here to OnQryPartList stand the requests and queries, and from OnRpyContentVersion on
    // their answers in the same order: each Req has an Ack there and each Qry has a Rpy. Keeping
    // both halves parallel makes a forgotten partner easy to spot. The three invalidations above
    // have no such partner.
    void OnQryContentVersion(const CQryContentVersion& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileConvert(const CReqFileConvert& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileSetDependency(const CReqFileSetDependency& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileSetCategory(const CReqFileSetCategory& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnQryFileGetFocus(const CQryFileGetFocus& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileSetFocus(const CReqFileSetFocus& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnQryFileGetDependency(const CQryFileGetDependency& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqInvalidateEnable(const CReqInvalidateEnable& m) override { static_cast<Derived*>(this)->Keep(m); }
    // Virtual functions are compiled for the class's table whether or not a test triggers them, so
    // Keep has to accept each of these types. A function template taking const T& does that in one
    // place. With separate overloads, a type that fits none of them stops the build.
    void OnReqReset(const CReqReset& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqEraseCancel(const CReqEraseCancel& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnQryEraseStatus(const CQryEraseStatus& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqEraseAll(const CReqEraseAll& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqEraseBlock(const CReqEraseBlock& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnQryFileInfo(const CQryFileInfo& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnQryFileIterate(const CQryFileIterate& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileRename(const CReqFileRename& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileSwap(const CReqFileSwap& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileMove(const CReqFileMove& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileCopy(const CReqFileCopy& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileDelete(const CReqFileDelete& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileRead(const CReqFileRead& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileWrite(const CReqFileWrite& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileClose(const CReqFileClose& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileOpen(const CReqFileOpen& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqFileCreate(const CReqFileCreate& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnQryPartState(const CQryPartState& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqEnd(const CReqEnd& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnReqBegin(const CReqBegin& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnQryBankList(const CQryBankList& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnQryPartList(const CQryPartList& m) override { static_cast<Derived*>(this)->Keep(m); }
    // A Derived can still override one of these handlers itself. Its version then replaces the
    // forwarding one, and Keep no longer gets that message unless the new override calls it.
    void OnRpyContentVersion(const CRpyContentVersion& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileConvert(const CAckFileConvert& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileSetDependency(const CAckFileSetDependency& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileSetCategory(const CAckFileSetCategory& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnRpyFileGetFocus(const CRpyFileGetFocus& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileSetFocus(const CAckFileSetFocus& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnRpyFileGetDependency(const CRpyFileGetDependency& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckInvalidateEnable(const CAckInvalidateEnable& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckReset(const CAckReset& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckEraseCancel(const CAckEraseCancel& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnRpyEraseStatus(const CRpyEraseStatus& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckEraseAll(const CAckEraseAll& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckEraseBlock(const CAckEraseBlock& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnRpyFileInfo(const CRpyFileInfo& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnRpyFileIterate(const CRpyFileIterate& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileRename(const CAckFileRename& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileSwap(const CAckFileSwap& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileMove(const CAckFileMove& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileCopy(const CAckFileCopy& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileDelete(const CAckFileDelete& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileRead(const CAckFileRead& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileWrite(const CAckFileWrite& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileClose(const CAckFileClose& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileOpen(const CAckFileOpen& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckFileCreate(const CAckFileCreate& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnRpyPartState(const CRpyPartState& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckEnd(const CAckEnd& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnAckBegin(const CAckBegin& m) override { static_cast<Derived*>(this)->Keep(m); }
    void OnRpyBankList(const CRpyBankList& m) override { static_cast<Derived*>(this)->Keep(m); }
    // A handler added to the base needs a line in this class too. The override keyword only checks
    // the lines that exist, so it cannot report one that is absent, and such a message would not
    // reach Keep.
    void OnRpyPartList(const CRpyPartList& m) override { static_cast<Derived*>(this)->Keep(m); }
};
} // namespace Druvo::Protocol::FileTransfer
