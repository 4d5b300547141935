/*
 * Creates one handler for each of four protocol families and gives their ownership to the engine,
 * which files them under the id each handler reports.
 */
#include "engine/Firmware.h"

#include "engine/Engine.h"
#include "engine/protocols/Ctrl.h"
#include "engine/protocols/InstrCtrl.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"

namespace VirtualInstrument
{
void RegisterFirmwareProtocols(CEngine& engine)
{
    engine.RegisterProtocol(std::make_unique<CCtrlHandler>());
    engine.RegisterProtocol(std::make_unique<CUIHandler>());
    engine.RegisterProtocol(std::make_unique<CInstrCtrlHandler>());
    engine.RegisterProtocol(std::make_unique<CMIDIXHandler>());
}
} // namespace VirtualInstrument
