#include "druvo/Protocol/MIDIX/MIDIXBase.h"

namespace Druvo::Protocol::MIDIX
{
template <class TMsg, class THandler> void CMIDIXBase::Dispatch(Port::CBitStream& stream, THandler handler)
{
    TMsg msg(this);
    if (msg.Read(stream) >= 0)
        (this->*handler)(msg);
}

void CMIDIXBase::Receive(Port::CBitStream& stream, const Port::SHeader& header)
{
    if (header.version != ProtocolVersion)
        return;
    switch (header.code)
    {
    case CodeReqUpstreamEnable:
        Dispatch<CReqUpstreamEnable>(stream, &CMIDIXBase::OnReqUpstreamEnable);
        break;
    case CodeAckUpstreamEnable:
        Dispatch<CAckUpstreamEnable>(stream, &CMIDIXBase::OnAckUpstreamEnable);
        break;
    case CodeNoteOn:
        Dispatch<CNoteOn>(stream, &CMIDIXBase::OnNoteOn);
        break;
    case CodeReqNoteOn:
        Dispatch<CReqNoteOn>(stream, &CMIDIXBase::OnReqNoteOn);
        break;
    case CodeAckNoteOn:
        Dispatch<CAckNoteOn>(stream, &CMIDIXBase::OnAckNoteOn);
        break;
    case CodeNoteOff:
        Dispatch<CNoteOff>(stream, &CMIDIXBase::OnNoteOff);
        break;
    case CodeReqNoteOff:
        Dispatch<CReqNoteOff>(stream, &CMIDIXBase::OnReqNoteOff);
        break;
    case CodeAckNoteOff:
        Dispatch<CAckNoteOff>(stream, &CMIDIXBase::OnAckNoteOff);
        break;
    default:
        break;
    }
}
} // namespace Druvo::Protocol::MIDIX
