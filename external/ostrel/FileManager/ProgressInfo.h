#pragma once

namespace Ostrel::FileManager
{
// Progress of a running job list, as OnProgress reports it.
struct SProgressInfo
{
    double m_currentPercent = 0.0;   // running transfer, 0 to 100; 0 for the whole list (command 11)
    double m_overallPercent = 0.0;   // whole job list, 0 to 100
    bool m_isEstimateValid = false;  // m_remainingSeconds holds an estimate
    double m_remainingSeconds = 0.0; // to the end of the list
    double m_rateKBps = 0.0;         // running transfer's rate in KB/s
};
} // namespace Ostrel::FileManager
