/*
 * Routes each received file-transfer frame to the handler for its message code. Control runs one
 * way: the version is tested, the code picks a case, and Dispatch gets the stream together with
 * the handler, whose parameter type settles which message is decoded. Queries, requests, answers
 * and invalidations all pass through the same switch, so one class can serve either end of the
 * connection. Nothing is stored here between frames.
 */
#include "druvo/Protocol/FileTransfer/FileTransferBase.h"

namespace Druvo::Protocol::FileTransfer
{
// The cases stand in the same order as the names in GetMessageName. A new message needs its code,
// a handler, a case here and a name in that table; without the case its frames fall to the default
// and vanish silently.
void CFileTransferBase::Receive(Port::CBitStream& stream, const Port::SHeader& header)
{
    // The range is tested once for the whole family, not for each code. Differences between
    // versions 3 and 10 are settled later, while the fields are decoded, because CMessage::Read
    // takes the layout from the version in the frame's own header.
    if (header.version < MinVersion || header.version > MaxVersion)
        return;
    switch (header.code)
    {
    case CodeQryPartList:
        Dispatch(stream, &CFileTransferBase::OnQryPartList);
        break;
    // The count in this answer is the one received, while the entries kept stop at
    // MaxPartitionEntries. A handler should walk the entries and use the count only as the total
    // reported. The bank list below works the same way with MaxBankEntries.
    case CodeRpyPartList:
        Dispatch(stream, &CFileTransferBase::OnRpyPartList);
        break;
    case CodeQryBankList:
        Dispatch(stream, &CFileTransferBase::OnQryBankList);
        break;
    case CodeRpyBankList:
        Dispatch(stream, &CFileTransferBase::OnRpyBankList);
        break;
    case CodeReqBegin:
        Dispatch(stream, &CFileTransferBase::OnReqBegin);
        break;
    case CodeAckBegin:
        Dispatch(stream, &CFileTransferBase::OnAckBegin);
        break;
    case CodeReqEnd:
        Dispatch(stream, &CFileTransferBase::OnReqEnd);
        break;
    case CodeAckEnd:
        Dispatch(stream, &CFileTransferBase::OnAckEnd);
        break;
    case CodeQryPartState:
        Dispatch(stream, &CFileTransferBase::OnQryPartState);
        break;
    case CodeRpyPartState:
        Dispatch(stream, &CFileTransferBase::OnRpyPartState);
        break;
    case CodeReqFileCreate:
        Dispatch(stream, &CFileTransferBase::OnReqFileCreate);
        break;
    case CodeAckFileCreate:
        Dispatch(stream, &CFileTransferBase::OnAckFileCreate);
        break;
    case CodeReqFileOpen:
        Dispatch(stream, &CFileTransferBase::OnReqFileOpen);
        break;
    case CodeAckFileOpen:
        Dispatch(stream, &CFileTransferBase::OnAckFileOpen);
        break;
    case CodeReqFileClose:
        Dispatch(stream, &CFileTransferBase::OnReqFileClose);
        break;
    case CodeAckFileClose:
        Dispatch(stream, &CFileTransferBase::OnAckFileClose);
        break;
    case CodeReqFileWrite:
        Dispatch(stream, &CFileTransferBase::OnReqFileWrite);
        break;
    case CodeAckFileWrite:
        Dispatch(stream, &CFileTransferBase::OnAckFileWrite);
        break;
    case CodeReqFileRead:
        Dispatch(stream, &CFileTransferBase::OnReqFileRead);
        break;
    // A declared data length that runs past the frame overruns the stream, which makes the
    // message's Read give -1 rather than deliver a shortened chunk.
    case CodeAckFileRead:
        Dispatch(stream, &CFileTransferBase::OnAckFileRead);
        break;
    case CodeReqFileDelete:
        Dispatch(stream, &CFileTransferBase::OnReqFileDelete);
        break;
    case CodeAckFileDelete:
        Dispatch(stream, &CFileTransferBase::OnAckFileDelete);
        break;
    case CodeReqFileCopy:
        Dispatch(stream, &CFileTransferBase::OnReqFileCopy);
        break;
    case CodeAckFileCopy:
        Dispatch(stream, &CFileTransferBase::OnAckFileCopy);
        break;
    case CodeReqFileMove:
        Dispatch(stream, &CFileTransferBase::OnReqFileMove);
        break;
    case CodeAckFileMove:
        Dispatch(stream, &CFileTransferBase::OnAckFileMove);
        break;
    case CodeReqFileSwap:
        Dispatch(stream, &CFileTransferBase::OnReqFileSwap);
        break;
    case CodeAckFileSwap:
        Dispatch(stream, &CFileTransferBase::OnAckFileSwap);
        break;
    case CodeReqFileRename:
        Dispatch(stream, &CFileTransferBase::OnReqFileRename);
        break;
    case CodeAckFileRename:
        Dispatch(stream, &CFileTransferBase::OnAckFileRename);
        break;
    case CodeQryFileInfo:
        Dispatch(stream, &CFileTransferBase::OnQryFileInfo);
        break;
    // Fields that the frame's version lacks keep the values the message had before decoding:
    // m_status below version 4 and m_extra below version 10. The handler gets no other sign that
    // they were missing.
    case CodeRpyFileInfo:
        Dispatch(stream, &CFileTransferBase::OnRpyFileInfo);
        break;
    case CodeQryFileIterate:
        Dispatch(stream, &CFileTransferBase::OnQryFileIterate);
        break;
    case CodeRpyFileIterate:
        Dispatch(stream, &CFileTransferBase::OnRpyFileIterate);
        break;
    case CodeReqEraseBlock:
        Dispatch(stream, &CFileTransferBase::OnReqEraseBlock);
        break;
    case CodeAckEraseBlock:
        Dispatch(stream, &CFileTransferBase::OnAckEraseBlock);
        break;
    case CodeReqEraseAll:
        Dispatch(stream, &CFileTransferBase::OnReqEraseAll);
        break;
    case CodeAckEraseAll:
        Dispatch(stream, &CFileTransferBase::OnAckEraseAll);
        break;
    case CodeQryEraseStatus:
        Dispatch(stream, &CFileTransferBase::OnQryEraseStatus);
        break;
    case CodeRpyEraseStatus:
        Dispatch(stream, &CFileTransferBase::OnRpyEraseStatus);
        break;
    case CodeQryFileGetDependency:
        Dispatch(stream, &CFileTransferBase::OnQryFileGetDependency);
        break;
    // The dependency count may be larger than the list that comes with it, which stops at
    // MaxDependencyEntries. The same holds for CReqFileSetDependency, since both use
    // CDepBase::CodeList.
    case CodeRpyFileGetDependency:
        Dispatch(stream, &CFileTransferBase::OnRpyFileGetDependency);
        break;
    // The three invalidation messages stand alone: unlike the requests and queries around them,
    // they have no answering code in this switch.
    case CodeInvalidatePart:
        Dispatch(stream, &CFileTransferBase::OnInvalidatePart);
        break;
    case CodeInvalidateBank:
        Dispatch(stream, &CFileTransferBase::OnInvalidateBank);
        break;
    case CodeInvalidateFile:
        Dispatch(stream, &CFileTransferBase::OnInvalidateFile);
        break;
    case CodeReqInvalidateEnable:
        Dispatch(stream, &CFileTransferBase::OnReqInvalidateEnable);
        break;
    case CodeAckInvalidateEnable:
        Dispatch(stream, &CFileTransferBase::OnAckInvalidateEnable);
        break;
    case CodeReqFileSetFocus:
        Dispatch(stream, &CFileTransferBase::OnReqFileSetFocus);
        break;
    case CodeAckFileSetFocus:
        Dispatch(stream, &CFileTransferBase::OnAckFileSetFocus);
        break;
    case CodeQryFileGetFocus:
        Dispatch(stream, &CFileTransferBase::OnQryFileGetFocus);
        break;
    case CodeRpyFileGetFocus:
        Dispatch(stream, &CFileTransferBase::OnRpyFileGetFocus);
        break;
    case CodeReqFileSetCategory:
        Dispatch(stream, &CFileTransferBase::OnReqFileSetCategory);
        break;
    case CodeAckFileSetCategory:
        Dispatch(stream, &CFileTransferBase::OnAckFileSetCategory);
        break;
    case CodeReqFileSetDependency:
        Dispatch(stream, &CFileTransferBase::OnReqFileSetDependency);
        break;
    case CodeAckFileSetDependency:
        Dispatch(stream, &CFileTransferBase::OnAckFileSetDependency);
        break;
    case CodeReqEraseCancel:
        Dispatch(stream, &CFileTransferBase::OnReqEraseCancel);
        break;
    case CodeAckEraseCancel:
        Dispatch(stream, &CFileTransferBase::OnAckEraseCancel);
        break;
    case CodeReqReset:
        Dispatch(stream, &CFileTransferBase::OnReqReset);
        break;
    case CodeAckReset:
        Dispatch(stream, &CFileTransferBase::OnAckReset);
        break;
    case CodeReqFileConvert:
        Dispatch(stream, &CFileTransferBase::OnReqFileConvert);
        break;
    case CodeAckFileConvert:
        Dispatch(stream, &CFileTransferBase::OnAckFileConvert);
        break;
    // The two content-version handlers have empty default bodies, so in a class that does not
    // override them these frames are decoded and then have no effect.
    case CodeQryContentVersion:
        Dispatch(stream, &CFileTransferBase::OnQryContentVersion);
        break;
    case CodeRpyContentVersion:
        Dispatch(stream, &CFileTransferBase::OnRpyContentVersion);
        break;
    // An unknown code leaves the stream unread and raises no error, so a peer may use newer codes
    // without disturbing this side.
    default:
        break;
    }
}
} // namespace Druvo::Protocol::FileTransfer
