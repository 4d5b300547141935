#include "druvo/Protocol/FileTransfer/FileTransferBase.h"

namespace Druvo::Protocol::FileTransfer
{
template <class TMsg, class THandler> void CFileTransferBase::Dispatch(Port::CBitStream& stream, THandler handler)
{
    TMsg msg(this);
    if (msg.Read(stream) >= 0)
        (this->*handler)(msg);
}

void CFileTransferBase::Receive(Port::CBitStream& stream, const Port::SHeader& header)
{
    if (header.version < MinVersion || header.version > MaxVersion)
        return;
    switch (header.code)
    {
    case CodeQryPartList:
        Dispatch<CQryPartList>(stream, &CFileTransferBase::OnQryPartList);
        break;
    case CodeRpyPartList:
        Dispatch<CRpyPartList>(stream, &CFileTransferBase::OnRpyPartList);
        break;
    case CodeQryBankList:
        Dispatch<CQryBankList>(stream, &CFileTransferBase::OnQryBankList);
        break;
    case CodeRpyBankList:
        Dispatch<CRpyBankList>(stream, &CFileTransferBase::OnRpyBankList);
        break;
    case CodeReqBegin:
        Dispatch<CReqBegin>(stream, &CFileTransferBase::OnReqBegin);
        break;
    case CodeAckBegin:
        Dispatch<CAckBegin>(stream, &CFileTransferBase::OnAckBegin);
        break;
    case CodeReqEnd:
        Dispatch<CReqEnd>(stream, &CFileTransferBase::OnReqEnd);
        break;
    case CodeAckEnd:
        Dispatch<CAckEnd>(stream, &CFileTransferBase::OnAckEnd);
        break;
    case CodeQryPartState:
        Dispatch<CQryPartState>(stream, &CFileTransferBase::OnQryPartState);
        break;
    case CodeRpyPartState:
        Dispatch<CRpyPartState>(stream, &CFileTransferBase::OnRpyPartState);
        break;
    case CodeReqFileCreate:
        Dispatch<CReqFileCreate>(stream, &CFileTransferBase::OnReqFileCreate);
        break;
    case CodeAckFileCreate:
        Dispatch<CAckFileCreate>(stream, &CFileTransferBase::OnAckFileCreate);
        break;
    case CodeReqFileOpen:
        Dispatch<CReqFileOpen>(stream, &CFileTransferBase::OnReqFileOpen);
        break;
    case CodeAckFileOpen:
        Dispatch<CAckFileOpen>(stream, &CFileTransferBase::OnAckFileOpen);
        break;
    case CodeReqFileClose:
        Dispatch<CReqFileClose>(stream, &CFileTransferBase::OnReqFileClose);
        break;
    case CodeAckFileClose:
        Dispatch<CAckFileClose>(stream, &CFileTransferBase::OnAckFileClose);
        break;
    case CodeReqFileWrite:
        Dispatch<CReqFileWrite>(stream, &CFileTransferBase::OnReqFileWrite);
        break;
    case CodeAckFileWrite:
        Dispatch<CAckFileWrite>(stream, &CFileTransferBase::OnAckFileWrite);
        break;
    case CodeReqFileRead:
        Dispatch<CReqFileRead>(stream, &CFileTransferBase::OnReqFileRead);
        break;
    case CodeAckFileRead:
        Dispatch<CAckFileRead>(stream, &CFileTransferBase::OnAckFileRead);
        break;
    case CodeReqFileDelete:
        Dispatch<CReqFileDelete>(stream, &CFileTransferBase::OnReqFileDelete);
        break;
    case CodeAckFileDelete:
        Dispatch<CAckFileDelete>(stream, &CFileTransferBase::OnAckFileDelete);
        break;
    case CodeReqFileCopy:
        Dispatch<CReqFileCopy>(stream, &CFileTransferBase::OnReqFileCopy);
        break;
    case CodeAckFileCopy:
        Dispatch<CAckFileCopy>(stream, &CFileTransferBase::OnAckFileCopy);
        break;
    case CodeReqFileMove:
        Dispatch<CReqFileMove>(stream, &CFileTransferBase::OnReqFileMove);
        break;
    case CodeAckFileMove:
        Dispatch<CAckFileMove>(stream, &CFileTransferBase::OnAckFileMove);
        break;
    case CodeReqFileSwap:
        Dispatch<CReqFileSwap>(stream, &CFileTransferBase::OnReqFileSwap);
        break;
    case CodeAckFileSwap:
        Dispatch<CAckFileSwap>(stream, &CFileTransferBase::OnAckFileSwap);
        break;
    case CodeReqFileRename:
        Dispatch<CReqFileRename>(stream, &CFileTransferBase::OnReqFileRename);
        break;
    case CodeAckFileRename:
        Dispatch<CAckFileRename>(stream, &CFileTransferBase::OnAckFileRename);
        break;
    case CodeQryFileInfo:
        Dispatch<CQryFileInfo>(stream, &CFileTransferBase::OnQryFileInfo);
        break;
    case CodeRpyFileInfo:
        Dispatch<CRpyFileInfo>(stream, &CFileTransferBase::OnRpyFileInfo);
        break;
    case CodeQryFileIterate:
        Dispatch<CQryFileIterate>(stream, &CFileTransferBase::OnQryFileIterate);
        break;
    case CodeRpyFileIterate:
        Dispatch<CRpyFileIterate>(stream, &CFileTransferBase::OnRpyFileIterate);
        break;
    case CodeReqEraseBlock:
        Dispatch<CReqEraseBlock>(stream, &CFileTransferBase::OnReqEraseBlock);
        break;
    case CodeAckEraseBlock:
        Dispatch<CAckEraseBlock>(stream, &CFileTransferBase::OnAckEraseBlock);
        break;
    case CodeReqEraseAll:
        Dispatch<CReqEraseAll>(stream, &CFileTransferBase::OnReqEraseAll);
        break;
    case CodeAckEraseAll:
        Dispatch<CAckEraseAll>(stream, &CFileTransferBase::OnAckEraseAll);
        break;
    case CodeQryEraseStatus:
        Dispatch<CQryEraseStatus>(stream, &CFileTransferBase::OnQryEraseStatus);
        break;
    case CodeRpyEraseStatus:
        Dispatch<CRpyEraseStatus>(stream, &CFileTransferBase::OnRpyEraseStatus);
        break;
    case CodeQryFileGetDependency:
        Dispatch<CQryFileGetDependency>(stream, &CFileTransferBase::OnQryFileGetDependency);
        break;
    case CodeRpyFileGetDependency:
        Dispatch<CRpyFileGetDependency>(stream, &CFileTransferBase::OnRpyFileGetDependency);
        break;
    case CodeInvalidatePart:
        Dispatch<CInvalidatePart>(stream, &CFileTransferBase::OnInvalidatePart);
        break;
    case CodeInvalidateBank:
        Dispatch<CInvalidateBank>(stream, &CFileTransferBase::OnInvalidateBank);
        break;
    case CodeInvalidateFile:
        Dispatch<CInvalidateFile>(stream, &CFileTransferBase::OnInvalidateFile);
        break;
    case CodeReqInvalidateEnable:
        Dispatch<CReqInvalidateEnable>(stream, &CFileTransferBase::OnReqInvalidateEnable);
        break;
    case CodeAckInvalidateEnable:
        Dispatch<CAckInvalidateEnable>(stream, &CFileTransferBase::OnAckInvalidateEnable);
        break;
    case CodeReqFileSetFocus:
        Dispatch<CReqFileSetFocus>(stream, &CFileTransferBase::OnReqFileSetFocus);
        break;
    case CodeAckFileSetFocus:
        Dispatch<CAckFileSetFocus>(stream, &CFileTransferBase::OnAckFileSetFocus);
        break;
    case CodeQryFileGetFocus:
        Dispatch<CQryFileGetFocus>(stream, &CFileTransferBase::OnQryFileGetFocus);
        break;
    case CodeRpyFileGetFocus:
        Dispatch<CRpyFileGetFocus>(stream, &CFileTransferBase::OnRpyFileGetFocus);
        break;
    case CodeReqFileSetCategory:
        Dispatch<CReqFileSetCategory>(stream, &CFileTransferBase::OnReqFileSetCategory);
        break;
    case CodeAckFileSetCategory:
        Dispatch<CAckFileSetCategory>(stream, &CFileTransferBase::OnAckFileSetCategory);
        break;
    case CodeReqFileSetDependency:
        Dispatch<CReqFileSetDependency>(stream, &CFileTransferBase::OnReqFileSetDependency);
        break;
    case CodeAckFileSetDependency:
        Dispatch<CAckFileSetDependency>(stream, &CFileTransferBase::OnAckFileSetDependency);
        break;
    case CodeReqEraseCancel:
        Dispatch<CReqEraseCancel>(stream, &CFileTransferBase::OnReqEraseCancel);
        break;
    case CodeAckEraseCancel:
        Dispatch<CAckEraseCancel>(stream, &CFileTransferBase::OnAckEraseCancel);
        break;
    case CodeReqReset:
        Dispatch<CReqReset>(stream, &CFileTransferBase::OnReqReset);
        break;
    case CodeAckReset:
        Dispatch<CAckReset>(stream, &CFileTransferBase::OnAckReset);
        break;
    case CodeReqFileConvert:
        Dispatch<CReqFileConvert>(stream, &CFileTransferBase::OnReqFileConvert);
        break;
    case CodeAckFileConvert:
        Dispatch<CAckFileConvert>(stream, &CFileTransferBase::OnAckFileConvert);
        break;
    case CodeQryContentVersion:
        Dispatch<CQryContentVersion>(stream, &CFileTransferBase::OnQryContentVersion);
        break;
    case CodeRpyContentVersion:
        Dispatch<CRpyContentVersion>(stream, &CFileTransferBase::OnRpyContentVersion);
        break;
    default:
        break;
    }
}
} // namespace Druvo::Protocol::FileTransfer
