#include "druvo/Protocol/InstrCtrl/InstrCtrlBase.h"

namespace Druvo::Protocol::InstrCtrl
{
template <class TMsg, class THandler> void CInstrCtrlBase::Dispatch(Port::CBitStream& stream, THandler handler)
{
    TMsg msg(this);
    if (msg.Read(stream) >= 0)
        (this->*handler)(msg);
}

void CInstrCtrlBase::Receive(Port::CBitStream& stream, const Port::SHeader& header)
{
    if (header.version != ProtocolVersion)
        return;
    using B = CInstrCtrlBase;
    switch (header.code)
    {
    case CodeReqSetInstr:
        Dispatch<CReqSetInstr>(stream, &B::OnReqSetInstr);
        break;
    case CodeAckSetInstr:
        Dispatch<CAckSetInstr>(stream, &B::OnAckSetInstr);
        break;
    case CodeQryGetInstr:
        Dispatch<CQryGetInstr>(stream, &B::OnQryGetInstr);
        break;
    case CodeRpyGetInstr:
        Dispatch<CRpyGetInstr>(stream, &B::OnRpyGetInstr);
        break;
    case CodeReqSetInstrParam:
        Dispatch<CReqSetInstrParam>(stream, &B::OnReqSetInstrParam);
        break;
    case CodeAckSetInstrParam:
        Dispatch<CAckSetInstrParam>(stream, &B::OnAckSetInstrParam);
        break;
    case CodeQryGetInstrParam:
        Dispatch<CQryGetInstrParam>(stream, &B::OnQryGetInstrParam);
        break;
    case CodeRpyGetInstrParam:
        Dispatch<CRpyGetInstrParam>(stream, &B::OnRpyGetInstrParam);
        break;
    case CodeReqSetNoteParam:
        Dispatch<CReqSetNoteParam>(stream, &B::OnReqSetNoteParam);
        break;
    case CodeAckSetNoteParam:
        Dispatch<CAckSetNoteParam>(stream, &B::OnAckSetNoteParam);
        break;
    case CodeQryGetNoteParam:
        Dispatch<CQryGetNoteParam>(stream, &B::OnQryGetNoteParam);
        break;
    case CodeRpyGetNoteParam:
        Dispatch<CRpyGetNoteParam>(stream, &B::OnRpyGetNoteParam);
        break;
    case CodeReqSetNoteParamMap:
        Dispatch<CReqSetNoteParamMap>(stream, &B::OnReqSetNoteParamMap);
        break;
    case CodeAckSetNoteParamMap:
        Dispatch<CAckSetNoteParamMap>(stream, &B::OnAckSetNoteParamMap);
        break;
    case CodeQryGetNoteParamMap:
        Dispatch<CQryGetNoteParamMap>(stream, &B::OnQryGetNoteParamMap);
        break;
    case CodeRpyGetNoteParamMap:
        Dispatch<CRpyGetNoteParamMap>(stream, &B::OnRpyGetNoteParamMap);
        break;
    case CodeReqStrokeEnable:
        Dispatch<CReqStrokeEnable>(stream, &B::OnReqStrokeEnable);
        break;
    case CodeAckStrokeEnable:
        Dispatch<CAckStrokeEnable>(stream, &B::OnAckStrokeEnable);
        break;
    case CodeStroke:
        Dispatch<CStroke>(stream, &B::OnStroke);
        break;
    default:
        break;
    }
}
} // namespace Druvo::Protocol::InstrCtrl
