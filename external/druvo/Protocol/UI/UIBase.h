#pragma once

#include "druvo/Port/ProtocolBase.h"
#include "druvo/Protocol/UI/UIMessages.h"

namespace Druvo::Protocol::UI
{
// Decodes the display protocol's frames (version 1 only; other versions and unknown codes are
// ignored) and hands each message to its handler. A frame too short for its message is dropped.
class CUIBase : public Port::CProtocolBase
{
  public:
    explicit CUIBase(Port::CPortBase* port) : CProtocolBase(port, ProtocolVersion) {}

    void Receive(Port::CBitStream& stream, const Port::SHeader& header) override;
    int GetProtocolId() const override { return ProtocolId; }

    virtual void OnReqProgress(const CReqProgress& msg) = 0;
    virtual void OnReqText(const CReqText& msg) = 0;
    virtual void OnQryInfo(const CQryInfo& msg) = 0;
    virtual void OnReqEnd(const CReqEnd& msg) = 0;
    virtual void OnReqBegin(const CReqBegin& msg) = 0;
    virtual void OnRpyInfo(const CRpyInfo& msg) = 0;
    virtual void OnAckEnd(const CAckEnd& msg) = 0;
    virtual void OnAckBegin(const CAckBegin& msg) = 0;
};
} // namespace Druvo::Protocol::UI
