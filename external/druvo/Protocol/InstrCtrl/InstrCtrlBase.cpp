/*
 * Routes one received instrument-control frame to the handler for its message. Receive first
 * checks the version in the header, then picks a handler by message code; Dispatch gets the stream
 * and that handler. The handlers are virtual, so the call lands in the class that derives from
 * CInstrCtrlBase.
 */
#include "druvo/Protocol/InstrCtrl/InstrCtrlBase.h"

namespace Druvo::Protocol::InstrCtrl
{
void CInstrCtrlBase::Receive(Port::CBitStream& stream, const Port::SHeader& header)
{
    // Tested before the stream is touched, because the field layouts carry no version of their
    // own: a frame of version 1 or 3 would otherwise be decoded with the version 2 layout.
    if (header.version != ProtocolVersion)
        return;
    using B = CInstrCtrlBase;
    // The handler pointer is all that tells Dispatch which message type to decode, so a code
    // paired with the wrong handler would still compile and read the fields in the wrong layout.
    switch (header.code)
    {
    case CodeReqSetInstr:
        Dispatch(stream, &B::OnReqSetInstr);
        break;
    case CodeAckSetInstr:
        Dispatch(stream, &B::OnAckSetInstr);
        break;
    case CodeQryGetInstr:
        Dispatch(stream, &B::OnQryGetInstr);
        break;
    case CodeRpyGetInstr:
        Dispatch(stream, &B::OnRpyGetInstr);
        break;
    case CodeReqSetInstrParam:
        Dispatch(stream, &B::OnReqSetInstrParam);
        break;
    case CodeAckSetInstrParam:
        Dispatch(stream, &B::OnAckSetInstrParam);
        break;
    case CodeQryGetInstrParam:
        Dispatch(stream, &B::OnQryGetInstrParam);
        break;
    case CodeRpyGetInstrParam:
        Dispatch(stream, &B::OnRpyGetInstrParam);
        break;
    case CodeReqSetNoteParam:
        Dispatch(stream, &B::OnReqSetNoteParam);
        break;
    case CodeAckSetNoteParam:
        Dispatch(stream, &B::OnAckSetNoteParam);
        break;
    case CodeQryGetNoteParam:
        Dispatch(stream, &B::OnQryGetNoteParam);
        break;
    case CodeRpyGetNoteParam:
        Dispatch(stream, &B::OnRpyGetNoteParam);
        break;
    case CodeReqSetNoteParamMap:
        Dispatch(stream, &B::OnReqSetNoteParamMap);
        break;
    case CodeAckSetNoteParamMap:
        Dispatch(stream, &B::OnAckSetNoteParamMap);
        break;
    case CodeQryGetNoteParamMap:
        Dispatch(stream, &B::OnQryGetNoteParamMap);
        break;
    case CodeRpyGetNoteParamMap:
        Dispatch(stream, &B::OnRpyGetNoteParamMap);
        break;
    case CodeReqStrokeEnable:
        Dispatch(stream, &B::OnReqStrokeEnable);
        break;
    case CodeAckStrokeEnable:
        Dispatch(stream, &B::OnAckStrokeEnable);
        break;
    case CodeStroke:
        Dispatch(stream, &B::OnStroke);
        break;
    default:
        break;
    }
}
} // namespace Druvo::Protocol::InstrCtrl
