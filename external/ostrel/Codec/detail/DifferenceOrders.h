#pragma once

#include "Codec/CWaveEncode.h"

#include <cstdint>

// The difference orders of the coder: order 0 is the value, order k + 1 the order-k value less the
// order-k value of the same channel one frame earlier; the history holds each channel's last values
// of orders 0 to 3 from one block to the next.
namespace Ostrel::Codec::detail
{
// Forms orders 0 to 4 of n interleaved values and moves the history on. With `masks` set, ORs every
// value's magnitude bits (v ^ sign) into masks[order]; with `out` set, stores the values of `order`.
// Masks alone or values alone of whole frames go through the block forms.
void MakeOrders(const int32_t* x, int n, int channels, CWaveEncode::SHistory& history, uint64_t* masks, int order,
                int32_t* out);

// The same one value at a time: the reference that the block form is held to.
void MakeOrdersPerValue(const int32_t* x, int n, int channels, CWaveEncode::SHistory& history, uint64_t* masks,
                        int order, int32_t* out);

// The masks alone, a whole order at a time over a block of whole frames of one or two channels, up to
// MaxBlockValues values; false (nothing done) for others.
constexpr int MaxBlockValues = 128;
bool MakeMasksBlock(const int32_t* x, int n, int channels, CWaveEncode::SHistory& history, uint64_t* masks);
// The values of `order` alone, a whole order at a time over whole frames of one or two channels;
// false (nothing done) for others.
bool MakeValuesBlock(const int32_t* x, int n, int channels, CWaveEncode::SHistory& history, int order, int32_t* out);
} // namespace Ostrel::Codec::detail
