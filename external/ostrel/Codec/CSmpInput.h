#pragma once

#include <cstdint>

namespace Ostrel::Codec
{
// Source of the values that the coder codes: interleaved integers at the coded resolution.
class CSmpInput
{
  public:
    virtual ~CSmpInput() = default;
    // Writes min(count, total - position) values from `position` on to `destination` and returns
    // how many it wrote (0 at or after the end).
    [[nodiscard]] virtual int Read(int32_t* destination, int count, int64_t position) = 0;
};

// The resolution and input scaling mode of the last coder constructed; every input reads them.
// They start at 14 bits and scaling mode 2. GUI thread only.
int GetProcessResolution();
int GetProcessScalingMode();
void SetProcessCodecSettings(int resolution, int scalingMode);
} // namespace Ostrel::Codec
