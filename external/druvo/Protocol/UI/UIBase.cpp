/*
 * Routes a received display frame by its header's code: requests, acknowledgements and replies go
 * through the same switch, so a derived class gets both directions of the protocol.
 */
#include "druvo/Protocol/UI/UIBase.h"

namespace Druvo::Protocol::UI
{
void CUIBase::Receive(Port::CBitStream& stream, const Port::SHeader& header)
{
    // Codes have a meaning only within one version, so a frame marked version 0 is dropped before
    // its code is compared.
    if (header.version != ProtocolVersion)
        return;
    switch (header.code)
    {
    case CodeReqBegin:
        Dispatch(stream, &CUIBase::OnReqBegin);
        break;
    case CodeAckBegin:
        Dispatch(stream, &CUIBase::OnAckBegin);
        break;
    case CodeReqEnd:
        Dispatch(stream, &CUIBase::OnReqEnd);
        break;
    case CodeAckEnd:
        Dispatch(stream, &CUIBase::OnAckEnd);
        break;
    case CodeQryInfo:
        Dispatch(stream, &CUIBase::OnQryInfo);
        break;
    case CodeRpyInfo:
        Dispatch(stream, &CUIBase::OnRpyInfo);
        break;
    case CodeReqText:
        Dispatch(stream, &CUIBase::OnReqText);
        break;
    case CodeReqProgress:
        Dispatch(stream, &CUIBase::OnReqProgress);
        break;
    default:
        break;
    }
}
} // namespace Druvo::Protocol::UI
