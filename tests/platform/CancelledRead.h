#pragma once

#include "common/UsbDataRecorder.h"
#include "platform/UsbBackend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// What every backend does with a cancelled bulk read: the read ends as cancelled, once, and the
// device takes the next read into buffer, which is running when this returns.
inline void ExpectACancelledReadAndANextOne(Velloria::Platform::IUsbDevice& device, UsbTest::CDataRecorder& listener,
                                            std::vector<uint8_t>& buffer)
{
    using Velloria::Platform::EUsbResult;
    ASSERT_EQ(device.StartBulkRead(buffer.data(), buffer.size()), EUsbResult::Success);
    device.CancelTransfers();
    ASSERT_TRUE(listener.WaitFor([&] { return listener.reads.size() == 1; }));
    EXPECT_EQ(listener.reads[0].first, EUsbResult::Cancelled);
    ASSERT_EQ(device.StartBulkRead(buffer.data(), buffer.size()), EUsbResult::Success);
}
