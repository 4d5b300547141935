#pragma once

#include <fftw3.h>

#include <complex>
#include <memory>
#include <mutex>

// FFTW's planner (plan creation and destruction, wisdom, cleanup) is not thread-safe; every use of
// it in the process holds this lock. Execution of a plan needs no lock, but the final cleanup
// invalidates all plans, so a user that cleans up holds the lock for its whole plan's life.
std::mutex& FftwPlannerMutex();

struct SFftwFree
{
    void operator()(void* p) const { fftw_free(p); }
};
using FftwDoubles = std::unique_ptr<double[], SFftwFree>;
using FftwComplex = std::unique_ptr<fftw_complex[], SFftwFree>;

struct SFftwPlanDestroy
{
    void operator()(fftw_plan_s* plan) const { fftw_destroy_plan(plan); }
};
using FftwPlan = std::unique_ptr<fftw_plan_s, SFftwPlanDestroy>;
