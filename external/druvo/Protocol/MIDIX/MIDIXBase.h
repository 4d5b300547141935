#pragma once

#include "druvo/Port/ProtocolBase.h"
#include "druvo/Protocol/MIDIX/MIDIXMessages.h"

namespace Druvo::Protocol::MIDIX
{
// Decodes the note-event protocol's frames (version 0 only; other versions and unknown codes are
// ignored) and hands each message to its handler. A frame too short for its message is dropped.
class CMIDIXBase : public Port::CProtocolBase
{
  public:
    explicit CMIDIXBase(Port::CPortBase* port) : CProtocolBase(port, ProtocolVersion) {}

    void Receive(Port::CBitStream& stream, const Port::SHeader& header) override;
    int GetProtocolId() const override { return ProtocolId; }

    virtual void OnReqNoteOff(const CReqNoteOff& msg) = 0;
    virtual void OnReqNoteOn(const CReqNoteOn& msg) = 0;
    virtual void OnReqUpstreamEnable(const CReqUpstreamEnable& msg) = 0;
    virtual void OnAckNoteOff(const CAckNoteOff& msg) = 0;
    virtual void OnAckNoteOn(const CAckNoteOn& msg) = 0;
    virtual void OnAckUpstreamEnable(const CAckUpstreamEnable& msg) = 0;
    virtual void OnNoteOn(const CNoteOn& msg) = 0;
    virtual void OnNoteOff(const CNoteOff& msg) = 0;
};
} // namespace Druvo::Protocol::MIDIX
