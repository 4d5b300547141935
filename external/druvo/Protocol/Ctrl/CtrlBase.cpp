/*
 * Turns a received control frame into a call of the handler for its message code, and gives
 * protocol ids their display names.
 */
#include "druvo/Protocol/Ctrl/CtrlBase.h"

namespace Druvo::Protocol::Ctrl
{
const char* GetProtocolName(int id)
{
    // The index is the id, so 7 gives "Ctrl". Entry 0 only keeps the others in place; the range
    // test sends id 0 to the fallback.
    static const char* const Names[] = {"Unknown",    "Develop", "ImageTransfer", "FFTP",     "Debug",
                                        "DSPMonitor", "UI",      "Ctrl",          "ProgDump", "ProdTest",
                                        "InstrCtrl",  "RAMFTP",  "FileTransfer",  "MIDIX",    "LumeoStyleCtrl"};
    return (id >= 1 && id <= 14) ? Names[id] : "Unknown";
}

void CCtrlBase::Receive(Port::CBitStream& stream, const Port::SHeader& header)
{
    // Tested before anything is decoded, so a frame of another version reaches no handler.
    if (header.version != ProtocolVersion)
        return;
    switch (header.code)
    {
    case CodeQryVersion:
        // Only the handler is passed: its parameter type tells Dispatch which message to decode,
        // so the case label and the handler must belong to the same message.
        Dispatch(stream, &CCtrlBase::OnQryVersion);
        break;
    case CodeRpyVersion:
        Dispatch(stream, &CCtrlBase::OnRpyVersion);
        break;
    case CodeQryProtocol:
        Dispatch(stream, &CCtrlBase::OnQryProtocol);
        break;
    case CodeRpyProtocol:
        Dispatch(stream, &CCtrlBase::OnRpyProtocol);
        break;
    case CodeReqReboot:
        Dispatch(stream, &CCtrlBase::OnReqReboot);
        break;
    case CodeReqBoot:
        Dispatch(stream, &CCtrlBase::OnReqBoot);
        break;
    case CodeQryVersionSpec:
        Dispatch(stream, &CCtrlBase::OnQryVersionSpec);
        break;
    case CodeRpyVersionSpec:
        Dispatch(stream, &CCtrlBase::OnRpyVersionSpec);
        break;
    case CodeReqSetSerial:
        Dispatch(stream, &CCtrlBase::OnReqSetSerial);
        break;
    case CodeAckSetSerial:
        Dispatch(stream, &CCtrlBase::OnAckSetSerial);
        break;
    default:
        break;
    }
}
} // namespace Druvo::Protocol::Ctrl
