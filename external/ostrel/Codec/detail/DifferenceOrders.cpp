#include "Codec/detail/DifferenceOrders.h"

#include <algorithm>
#include <vector>

namespace Ostrel::Codec::detail
{
namespace
{
// Forms the difference orders 0 to 4 per channel (order k+1 = order k value minus the previous
// order-k value of the same channel). With `masks` set it ORs every value's magnitude bits into
// masks[order]; with `out` set it stores the values of `order`.
template <int Channels>
void MakeOrdersFixed(const int32_t* x, int n, CWaveEncode::SHistory& history, uint64_t* masks, int order, int32_t* out)
{
    int64_t p[Channels][4];
    for (int c = 0; c < Channels; ++c)
        std::copy(history.m_previous[c], history.m_previous[c] + 4, p[c]);
    uint64_t m0 = 0, m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    for (int i = 0; i < n; ++i)
    {
        const int c = Channels == 1 ? 0 : i % Channels;
        const int64_t d0 = x[i];
        const int64_t d1 = d0 - p[c][0];
        const int64_t d2 = d1 - p[c][1];
        const int64_t d3 = d2 - p[c][2];
        const int64_t d4 = d3 - p[c][3];
        p[c][0] = d0;
        p[c][1] = d1;
        p[c][2] = d2;
        p[c][3] = d3;
        if (masks)
        {
            m0 |= static_cast<uint64_t>(d0 ^ (d0 >> 63));
            m1 |= static_cast<uint64_t>(d1 ^ (d1 >> 63));
            m2 |= static_cast<uint64_t>(d2 ^ (d2 >> 63));
            m3 |= static_cast<uint64_t>(d3 ^ (d3 >> 63));
            m4 |= static_cast<uint64_t>(d4 ^ (d4 >> 63));
        }
        if (out)
        {
            const int64_t d[5] = {d0, d1, d2, d3, d4};
            out[i] = static_cast<int32_t>(d[order]);
        }
    }
    if (masks)
    {
        masks[0] = m0;
        masks[1] = m1;
        masks[2] = m2;
        masks[3] = m3;
        masks[4] = m4;
    }
    for (int c = 0; c < Channels; ++c)
        std::copy(p[c], p[c] + 4, history.m_previous[c]);
}

// Each order is the order below less its value one frame earlier (the history before the first
// frame), so the values of a block are independent of each other and run side by side in vector
// registers.
// Orders 0 to `last` of whole frames a whole order at a time: `visit(k, values)` sees order k of the
// n values; the history moves on to the block's last frame. Each order is the order below less its
// value one frame earlier (the history before the first frame), so the values of an order are
// independent of each other and run side by side in vector registers. The two arrays of Channels +
// n values take turns.
template <int Channels, class Visit>
void WalkOrders(const int32_t* x, int n, CWaveEncode::SHistory& history, int last, int64_t* first, int64_t* second,
                Visit visit)
{
    int64_t* below = first;
    int64_t* above = second;
    for (int c = 0; c < Channels; ++c)
        below[c] = history.m_previous[c][0];
    for (int i = 0; i < n; ++i)
        below[Channels + i] = x[i];
    visit(0, below + Channels);
    // Orders 0 to 3 are carried in the history even when the block needs fewer.
    for (int k = 1; k <= std::max(last, 4); ++k)
    {
        for (int c = 0; c < Channels; ++c)
        {
            above[c] = k < 4 ? history.m_previous[c][k] : 0;
            history.m_previous[c][k - 1] = below[n + c];
        }
        if (k == 4 && last < 4)
            break;
        for (int i = 0; i < n; ++i)
            above[Channels + i] = below[Channels + i] - below[i];
        visit(k, above + Channels);
        std::swap(below, above);
    }
}

template <int Channels> bool MakeMasksFixed(const int32_t* x, int n, CWaveEncode::SHistory& history, uint64_t* masks)
{
    if (n < Channels || n > MaxBlockValues || n % Channels != 0)
        return false;
    int64_t first[Channels + MaxBlockValues];
    int64_t second[Channels + MaxBlockValues];
    WalkOrders<Channels>(x, n, history, 4, first, second,
                         [&](int k, const int64_t* values)
                         {
                             uint64_t mask = 0;
                             for (int i = 0; i < n; ++i)
                             {
                                 const auto u = static_cast<uint64_t>(values[i]);
                                 mask |= u ^ (0 - (u >> 63));
                             }
                             masks[k] = mask;
                         });
    return true;
}

template <int Channels>
bool MakeValuesFixed(const int32_t* x, int n, CWaveEncode::SHistory& history, int order, int32_t* out)
{
    if (n < Channels || n % Channels != 0 || order < 0 || order > 4)
        return false;
    // Segments run to some 16,000 values: the arrays are kept from one segment to the next.
    thread_local std::vector<int64_t> first;
    thread_local std::vector<int64_t> second;
    first.resize(static_cast<size_t>(Channels + n));
    second.resize(static_cast<size_t>(Channels + n));
    WalkOrders<Channels>(x, n, history, order, first.data(), second.data(),
                         [&](int k, const int64_t* values)
                         {
                             if (k == order)
                                 for (int i = 0; i < n; ++i)
                                     out[i] = static_cast<int32_t>(values[i]);
                         });
    return true;
}

void MakeOrdersAny(const int32_t* x, int n, int channels, CWaveEncode::SHistory& history, uint64_t* masks, int order,
                   int32_t* out)
{
    if (masks)
        std::fill(masks, masks + 5, 0);
    for (int i = 0; i < n; ++i)
    {
        int64_t* p = history.m_previous[(i % channels) % CWaveEncode::SHistory::MaxChannels];
        int64_t d[5];
        d[0] = x[i];
        for (int k = 1; k <= 4; ++k)
            d[k] = d[k - 1] - p[k - 1];
        std::copy(d, d + 4, p);
        if (masks)
            for (int k = 0; k <= 4; ++k)
                masks[k] |= static_cast<uint64_t>(d[k] ^ (d[k] >> 63));
        if (out)
            out[i] = static_cast<int32_t>(d[order]);
    }
}
} // namespace

void MakeOrdersPerValue(const int32_t* x, int n, int channels, CWaveEncode::SHistory& history, uint64_t* masks,
                        int order, int32_t* out)
{
    if (channels == 1)
        MakeOrdersFixed<1>(x, n, history, masks, order, out);
    else if (channels == 2)
        MakeOrdersFixed<2>(x, n, history, masks, order, out);
    else
        MakeOrdersAny(x, n, channels, history, masks, order, out);
}

bool MakeMasksBlock(const int32_t* x, int n, int channels, CWaveEncode::SHistory& history, uint64_t* masks)
{
    if (channels == 1)
        return MakeMasksFixed<1>(x, n, history, masks);
    if (channels == 2)
        return MakeMasksFixed<2>(x, n, history, masks);
    return false;
}

bool MakeValuesBlock(const int32_t* x, int n, int channels, CWaveEncode::SHistory& history, int order, int32_t* out)
{
    if (channels == 1)
        return MakeValuesFixed<1>(x, n, history, order, out);
    if (channels == 2)
        return MakeValuesFixed<2>(x, n, history, order, out);
    return false;
}

void MakeOrders(const int32_t* x, int n, int channels, CWaveEncode::SHistory& history, uint64_t* masks, int order,
                int32_t* out)
{
    if (masks && !out && MakeMasksBlock(x, n, channels, history, masks))
        return;
    if (out && !masks && MakeValuesBlock(x, n, channels, history, order, out))
        return;
    MakeOrdersPerValue(x, n, channels, history, masks, order, out);
}
} // namespace Ostrel::Codec::detail
