#pragma once

namespace VirtualInstrument
{
class CEngine;

// Registers every protocol family the firmware speaks, as the program serves it. Tests that
// want a bare engine leave this out and register what they need.
void RegisterFirmwareProtocols(CEngine& engine);
} // namespace VirtualInstrument
