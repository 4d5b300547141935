#pragma once

#include "druvo/Port/ProtocolBase.h"
#include "druvo/Protocol/Ctrl/CtrlMessages.h"

namespace Druvo::Protocol::Ctrl
{
// Name of a protocol id as the control protocol reports it ("Unknown" outside 1 .. 14).
const char* GetProtocolName(int id);

// Decodes the control protocol's frames (version 0 only; other versions and unknown codes are
// ignored) and hands each message to its handler. A frame too short for its message is dropped.
class CCtrlBase : public Port::CProtocolBase
{
  public:
    explicit CCtrlBase(Port::CPortBase* port) : CProtocolBase(port, ProtocolVersion) {}

    void Receive(Port::CBitStream& stream, const Port::SHeader& header) override;
    int GetProtocolId() const override { return ProtocolId; }

    virtual void OnReqSetSerial(const CReqSetSerial& msg) = 0;
    virtual void OnQryVersionSpec(const CQryVersionSpec& msg) = 0;
    virtual void OnReqBoot(const CReqBoot& msg) = 0;
    virtual void OnReqReboot(const CReqReboot& msg) = 0;
    virtual void OnQryProtocol(const CQryProtocol& msg) = 0;
    virtual void OnQryVersion(const CQryVersion& msg) = 0;
    virtual void OnAckSetSerial(const CAckSetSerial& msg) = 0;
    virtual void OnRpyVersionSpec(const CRpyVersionSpec& msg) = 0;
    virtual void OnRpyProtocol(const CRpyProtocol& msg) = 0;
    virtual void OnRpyVersion(const CRpyVersion& msg) = 0;
};
} // namespace Druvo::Protocol::Ctrl
