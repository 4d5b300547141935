#pragma once

#include "druvo/Port/BitStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The bytes a message writes into a buffer of capacity bytes; none when the write fails.
template <class TMsg> std::vector<uint8_t> WrittenBytes(TMsg& msg, size_t capacity)
{
    std::vector<uint8_t> buf(capacity, 0);
    Druvo::Port::CBitStream s(buf.data(), static_cast<uint32_t>(buf.size() * 8));
    const int length = msg.Write(s);
    buf.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return buf;
}

// A function that builds a T on protocol, lets fill set its fields and returns the bytes it writes.
template <class T, class TProtocol, class TFill>
std::function<std::vector<uint8_t>()> WriterOf(TProtocol* protocol, size_t capacity, TFill fill)
{
    return [protocol, capacity, fill]
    {
        T m(protocol);
        fill(m);
        return WrittenBytes(m, capacity);
    };
}
