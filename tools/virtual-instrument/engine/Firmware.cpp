#include "engine/Firmware.h"

#include "engine/Engine.h"
#include "engine/protocols/Ctrl.h"

namespace VirtualInstrument
{
void RegisterFirmwareProtocols(CEngine& engine)
{
    engine.RegisterProtocol(std::make_unique<CCtrlHandler>());
}
} // namespace VirtualInstrument
