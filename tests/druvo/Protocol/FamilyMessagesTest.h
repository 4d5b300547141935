#pragma once

#include "WrittenBytes.h"

#include "druvo/Port/MsgBase.h"
#include "druvo/Port/PortTypes.h"

#include "common/DruvoTestPort.h"
#include "common/FamilyFrame.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The tests of one message family: a recorder of the family (a protocol that notes each message it
// is handed as one line of m_log) on a test port, messages written into buffers of Capacity bytes,
// frames of protocol ProtocolId at Version, and the three tables each family's tests run.
template <class TRecorder, size_t Capacity, uint32_t ProtocolId, uint32_t Version>
struct CFamilyMessagesTest : ::testing::Test
{
    // A message, written by write, is the frame of code around payload.
    struct SWriteCase
    {
        const char* name;
        std::function<FrameBytes()> write;
        uint32_t code;
        FrameBytes payload;
    };
    // The frame of code around payload reaches its handler as line.
    struct SReadCase
    {
        uint32_t code;
        FrameBytes payload;
        std::string line;
    };
    // The frame of code around payload is a bad frame and reaches no handler.
    struct SBadCase
    {
        const char* name;
        uint32_t code;
        FrameBytes payload;
    };

    CFamilyMessagesTest() { port.RegisterProtocol(&recorder); }

    static FrameBytes Frame(uint32_t code, const FrameBytes& payload, uint32_t version = Version)
    {
        return FamilyFrame(ProtocolId, version, code, payload);
    }
    FrameBytes Write(Druvo::Port::CMsgBase& msg) { return WrittenBytes(msg, Capacity); }
    template <class T, class F> std::function<FrameBytes()> Make(F fill)
    {
        return WriterOf<T>(&recorder, Capacity, fill);
    }

    void ExpectWrites(std::span<const SWriteCase> cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.write(), Frame(c.code, c.payload));
        }
    }
    void ExpectReads(std::span<const SReadCase> cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.line);
            recorder.m_log.clear();
            ASSERT_EQ(port.Deliver(Frame(c.code, c.payload)), 0);
            EXPECT_EQ(recorder.m_log, std::vector<std::string>{c.line});
        }
    }
    void ExpectBadFrames(std::span<const SBadCase> cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            recorder.m_log.clear();
            EXPECT_EQ(port.Deliver(Frame(c.code, c.payload)), Druvo::Port::PortBufferSizeError);
            EXPECT_TRUE(recorder.m_log.empty());
        }
    }

    CDruvoTestPort port;
    TRecorder recorder{&port};
};
