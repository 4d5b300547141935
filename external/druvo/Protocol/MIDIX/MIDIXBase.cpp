/*
 * Routes a received note-event frame by the code in its header, pairing each known code with one
 * handler whose member pointer goes to Dispatch together with the stream.
 */
#include "druvo/Protocol/MIDIX/MIDIXBase.h"

namespace Druvo::Protocol::MIDIX
{
void CMIDIXBase::Receive(Port::CBitStream& stream, const Port::SHeader& header)
{
    // Checked before the code is looked at, because the numbers in the switch belong to this
    // protocol version; a frame marked version 1 ends here without a handler call.
    if (header.version != ProtocolVersion)
        return;
    switch (header.code)
    {
    case CodeReqUpstreamEnable:
        Dispatch(stream, &CMIDIXBase::OnReqUpstreamEnable);
        break;
    case CodeAckUpstreamEnable:
        Dispatch(stream, &CMIDIXBase::OnAckUpstreamEnable);
        break;
    case CodeNoteOn:
        Dispatch(stream, &CMIDIXBase::OnNoteOn);
        break;
    case CodeReqNoteOn:
        Dispatch(stream, &CMIDIXBase::OnReqNoteOn);
        break;
    case CodeAckNoteOn:
        Dispatch(stream, &CMIDIXBase::OnAckNoteOn);
        break;
    case CodeNoteOff:
        Dispatch(stream, &CMIDIXBase::OnNoteOff);
        break;
    case CodeReqNoteOff:
        Dispatch(stream, &CMIDIXBase::OnReqNoteOff);
        break;
    case CodeAckNoteOff:
        Dispatch(stream, &CMIDIXBase::OnAckNoteOff);
        break;
    default:
        break;
    }
}
} // namespace Druvo::Protocol::MIDIX
