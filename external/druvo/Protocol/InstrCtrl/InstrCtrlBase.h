/*
 * Declares the receiving side of the instrument-control protocol as an abstract class. A frame
 * enters through Receive, which turns its code into a call of one On... handler, and a derived
 * class supplies the behaviour. Requests, queries, acknowledgements and replies share this one
 * interface, so it serves either end of the connection.
 */
#pragma once

#include "druvo/Port/ProtocolBase.h"
#include "druvo/Protocol/InstrCtrl/InstrCtrlMessages.h"

namespace Druvo::Protocol::InstrCtrl
{
// Decodes the instrument-control protocol's frames (version 2 only; other versions and unknown
// codes are ignored) and hands each message to its handler. A frame too short for its message is
// dropped.
class CInstrCtrlBase : public Port::CProtocolBase
{
  public:
    // Hands the base the same constant that Receive compares with, so the two cannot drift apart.
    explicit CInstrCtrlBase(Port::CPortBase* port) : CProtocolBase(port, ProtocolVersion) {}

    void Receive(Port::CBitStream& stream, const Port::SHeader& header) override;
    int GetProtocolId() const override { return ProtocolId; }

    // The handlers are pure virtual: a concrete class has to define them all, with empty bodies
    // for messages its side does not expect. A new message needs a handler here and a case in
    // Receive.
    virtual void OnReqStrokeEnable(const CReqStrokeEnable& msg) = 0;
    virtual void OnQryGetNoteParamMap(const CQryGetNoteParamMap& msg) = 0;
    virtual void OnReqSetNoteParamMap(const CReqSetNoteParamMap& msg) = 0;
    virtual void OnQryGetNoteParam(const CQryGetNoteParam& msg) = 0;
    virtual void OnReqSetNoteParam(const CReqSetNoteParam& msg) = 0;
    virtual void OnQryGetInstrParam(const CQryGetInstrParam& msg) = 0;
    virtual void OnReqSetInstrParam(const CReqSetInstrParam& msg) = 0;
    virtual void OnQryGetInstr(const CQryGetInstr& msg) = 0;
    virtual void OnReqSetInstr(const CReqSetInstr& msg) = 0;
    virtual void OnAckStrokeEnable(const CAckStrokeEnable& msg) = 0;
    virtual void OnRpyGetNoteParamMap(const CRpyGetNoteParamMap& msg) = 0;
    virtual void OnAckSetNoteParamMap(const CAckSetNoteParamMap& msg) = 0;
    virtual void OnRpyGetNoteParam(const CRpyGetNoteParam& msg) = 0;
    virtual void OnAckSetNoteParam(const CAckSetNoteParam& msg) = 0;
    virtual void OnRpyGetInstrParam(const CRpyGetInstrParam& msg) = 0;
    virtual void OnAckSetInstrParam(const CAckSetInstrParam& msg) = 0;
    virtual void OnRpyGetInstr(const CRpyGetInstr& msg) = 0;
    virtual void OnAckSetInstr(const CAckSetInstr& msg) = 0;
    virtual void OnStroke(const CStroke& msg) = 0;
};
} // namespace Druvo::Protocol::InstrCtrl
