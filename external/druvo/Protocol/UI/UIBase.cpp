#include "druvo/Protocol/UI/UIBase.h"

namespace Druvo::Protocol::UI
{
template <class TMsg, class THandler> void CUIBase::Dispatch(Port::CBitStream& stream, THandler handler)
{
    TMsg msg(this);
    if (msg.Read(stream) >= 0)
        (this->*handler)(msg);
}

void CUIBase::Receive(Port::CBitStream& stream, const Port::SHeader& header)
{
    if (header.version != ProtocolVersion)
        return;
    switch (header.code)
    {
    case CodeReqBegin:
        Dispatch<CReqBegin>(stream, &CUIBase::OnReqBegin);
        break;
    case CodeAckBegin:
        Dispatch<CAckBegin>(stream, &CUIBase::OnAckBegin);
        break;
    case CodeReqEnd:
        Dispatch<CReqEnd>(stream, &CUIBase::OnReqEnd);
        break;
    case CodeAckEnd:
        Dispatch<CAckEnd>(stream, &CUIBase::OnAckEnd);
        break;
    case CodeQryInfo:
        Dispatch<CQryInfo>(stream, &CUIBase::OnQryInfo);
        break;
    case CodeRpyInfo:
        Dispatch<CRpyInfo>(stream, &CUIBase::OnRpyInfo);
        break;
    case CodeReqText:
        Dispatch<CReqText>(stream, &CUIBase::OnReqText);
        break;
    case CodeReqProgress:
        Dispatch<CReqProgress>(stream, &CUIBase::OnReqProgress);
        break;
    default:
        break;
    }
}
} // namespace Druvo::Protocol::UI
