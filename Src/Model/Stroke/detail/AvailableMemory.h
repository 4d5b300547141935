#pragma once

#include <cstdint>

// Bytes of memory this process can still take without the system running out: what the system
// reports available, within the memory limit of the process's control group where one is set. -1
// when the system does not say.
int64_t AvailableMemoryBytes();
