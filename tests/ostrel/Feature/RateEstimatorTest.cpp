// The stage-weighted overall percent of a feature's run.
#include "Feature/CRateEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Ostrel::Feature::CRateEstimator;

// A stage counts for its weight over the sum of all weights. With 2, 10 and 100 and two steps
// forward, 12/112 is done and half of the last stage adds 50/112, about 55.4 percent. No stages, a
// position past the last one and a zero sum all give 0, not a division by zero.
TEST(RateEstimator, StagesShareOneHundredPercentByWeight)
{
    const struct
    {
        const char* label;
        std::vector<uint32_t> weights;
        int nextStages;
        double stagePercent;
        double overall;
    } cases[] = {
        {"one stage", {5}, 0, 30.0, 30.0},
        {"no stage", {}, 0, 50.0, 0.0},
        {"restore: transfer half done", {2, 10, 100}, 2, 50.0, 100.0 * 12 / 112 + 50.0 * 100 / 112},
        {"restore: synchronisation done", {2, 10, 100}, 0, 100.0, 100.0 * 2 / 112},
        {"restore: last stage ends at 100", {2, 10, 100}, 2, 100.0, 100.0},
        {"beyond the last stage", {2, 10}, 2, 50.0, 0.0},
        {"only zero weights", {0, 0}, 1, 50.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        CRateEstimator estimator;
        for (uint32_t weight : c.weights)
            estimator.AddStage(weight);
        for (int i = 0; i < c.nextStages; ++i)
            estimator.NextStage();
        const double overall = estimator.Percent(c.stagePercent);
        EXPECT_FALSE(std::isnan(overall));
        EXPECT_NEAR(overall, c.overall, 1e-9);
    }
}

TEST(RateEstimator, ResetForgetsStagesAndPosition)
{
    CRateEstimator estimator;
    estimator.AddStage(1);
    estimator.AddStage(3);
    estimator.NextStage();
    // Weights 1 and 3: the first stage is done and the second has not begun, so 1/4.
    EXPECT_NEAR(estimator.Percent(0.0), 25.0, 1e-9);
    estimator.Reset();
    estimator.AddStage(4);
    EXPECT_NEAR(estimator.Percent(50.0), 50.0, 1e-9) << "the table is built again after a reset";
    for (int i = 0; i < 200; ++i)
        estimator.AddStage(1);
    // The first stage has weight 4 and only 127 of the 200 added ones fit beside it, so the sum is
    // 4 + 127 = 131.
    EXPECT_NEAR(estimator.Percent(100.0), 100.0 * 4 / 131, 1e-9) << "at most 128 stages are kept";
}
