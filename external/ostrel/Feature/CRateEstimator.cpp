/*
 * Lays the stages end to end on a scale of 0 to 100 and places a stage's own percent inside its
 * part. The layout is built on the first Percent after a stage was added.
 */
#include "Feature/CRateEstimator.h"

#include <cstddef>

namespace Ostrel::Feature
{
void CRateEstimator::Reset()
{
    *this = CRateEstimator();
}

void CRateEstimator::AddStage(uint32_t weight)
{
    if (m_stageCount >= MaxStages)
        return;
    m_weights[static_cast<size_t>(m_stageCount++)] = weight;
    m_isBuilt = false;
}

void CRateEstimator::Build()
{
    double sum = 0.0;
    for (int stage = 0; stage < m_stageCount; ++stage)
        sum += m_weights[static_cast<size_t>(stage)];
    double start = 0.0;
    for (int stage = 0; stage < m_stageCount; ++stage)
    {
        const auto index = static_cast<size_t>(stage);
        m_starts[index] = start;
        // Weights 1 and 3 give shares of 25 and 75, starting at 0 and 25; 50 % of the second stage
        // is then 62.5.
        m_shares[index] = sum > 0.0 ? 100.0 / sum * m_weights[index] : 0.0;
        start += m_shares[index];
    }
    m_isBuilt = true;
}

double CRateEstimator::Percent(double stagePercent)
{
    if (!m_isBuilt)
        Build();
    // NextStage has no limit of its own, so the index is checked here.
    if (m_currentStage < 0 || m_currentStage >= MaxStages)
        return 0.0;
    const auto index = static_cast<size_t>(m_currentStage);
    return stagePercent / 100.0 * m_shares[index] + m_starts[index];
}
} // namespace Ostrel::Feature
