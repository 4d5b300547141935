#include "druvo/Protocol/Ctrl/CtrlBase.h"

namespace Druvo::Protocol::Ctrl
{
const char* GetProtocolName(int id)
{
    static const char* const Names[] = {"Unknown",    "Develop",  "ImageTransfer", "FFTP",     "Debug",
                                        "DSPMonitor", "UI",       "Ctrl",          "ProgDump", "ProdTest",
                                        "InstrCtrl",  "RAMFTP",   "FileTransfer",  "MIDIX",    "LumeoStyleCtrl"};
    return (id >= 1 && id <= 14) ? Names[id] : "Unknown";
}

template <class TMsg, class THandler>
void CCtrlBase::Dispatch(Port::CBitStream& stream, THandler handler)
{
    TMsg msg(this);
    if (msg.Read(stream) >= 0)
        (this->*handler)(msg);
}

void CCtrlBase::Receive(Port::CBitStream& stream, const Port::SHeader& header)
{
    if (header.version != ProtocolVersion)
        return;
    switch (header.code)
    {
    case CodeQryVersion: Dispatch<CQryVersion>(stream, &CCtrlBase::OnQryVersion); break;
    case CodeRpyVersion: Dispatch<CRpyVersion>(stream, &CCtrlBase::OnRpyVersion); break;
    case CodeQryProtocol: Dispatch<CQryProtocol>(stream, &CCtrlBase::OnQryProtocol); break;
    case CodeRpyProtocol: Dispatch<CRpyProtocol>(stream, &CCtrlBase::OnRpyProtocol); break;
    case CodeReqReboot: Dispatch<CReqReboot>(stream, &CCtrlBase::OnReqReboot); break;
    case CodeReqBoot: Dispatch<CReqBoot>(stream, &CCtrlBase::OnReqBoot); break;
    case CodeQryVersionSpec: Dispatch<CQryVersionSpec>(stream, &CCtrlBase::OnQryVersionSpec); break;
    case CodeRpyVersionSpec: Dispatch<CRpyVersionSpec>(stream, &CCtrlBase::OnRpyVersionSpec); break;
    case CodeReqSetSerial: Dispatch<CReqSetSerial>(stream, &CCtrlBase::OnReqSetSerial); break;
    case CodeAckSetSerial: Dispatch<CAckSetSerial>(stream, &CCtrlBase::OnAckSetSerial); break;
    default: break;
    }
}
} // namespace Druvo::Protocol::Ctrl
