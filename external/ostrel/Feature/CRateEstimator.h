#pragma once

#include <array>
#include <cstdint>

namespace Ostrel::Feature
{
// Turns the percent of the running stage of a feature into a percent of the whole run: each stage
// gets a share of 100 % in proportion to its weight. GUI thread.
class CRateEstimator
{
  public:
    static constexpr int MaxStages = 128;

    void Reset();
    // Adds a stage after the last one; ignored beyond MaxStages.
    void AddStage(uint32_t weight);
    void NextStage() { ++m_currentStage; }
    // The overall percent when the current stage is at stagePercent (0 to 100). 0 without stages,
    // for a stage that was never added, and when every weight is 0.
    double Percent(double stagePercent);

  private:
    void Build();

    bool m_isBuilt = false;
    int m_stageCount = 0;
    int m_currentStage = 0;
    std::array<uint32_t, MaxStages> m_weights{};
    std::array<double, MaxStages> m_starts{};
    std::array<double, MaxStages> m_shares{};
};
} // namespace Ostrel::Feature
