#pragma once

namespace Ostrel::USBManager
{
class CProbe;

// Probe results: what a probe learnt of the instrument it opened.
enum EProbeResult : int
{
    ProbeProtocolsKnown = 0,
    ProbeFailed = 1,
    ProbeTimeout = 2,
    ProbeNotMainCpu = 3,
    ProbeAccessDenied = 4,
};

// What a probe reports to the port manager that owns it. GUI thread.
class IProbe
{
  public:
    virtual ~IProbe() = default;
    virtual void OnProbeFinished(CProbe* probe, int result) = 0;
    // The probe's instrument went away (the probe waits for the next one).
    virtual void OnProbeClosed(CProbe* probe) = 0;
};
} // namespace Ostrel::USBManager
