#pragma once

#include "engine/Frame.h"
#include "engine/ProtocolHandler.h"

#include <cstdint>
#include <string>

// Recording a frame a handler cannot accept, with the frame's bytes built again from its parts.

namespace VirtualInstrument
{
inline void RecordBadFrame(IInstrumentContext& context, uint32_t protocolId, const SFrame& frame,
                           const std::string& reason)
{
    context.RecordBadFrame(reason, protocolId, BuildFrame(frame.protocolId, frame.version, frame.code, frame.payload));
}

// Records the frame when problem names one; returns whether it did.
inline bool RecordIfBad(IInstrumentContext& context, uint32_t protocolId, const SFrame& frame,
                        const std::string& problem)
{
    if (problem.empty())
        return false;
    RecordBadFrame(context, protocolId, frame, problem);
    return true;
}
} // namespace VirtualInstrument
