#pragma once

#include "druvo/Port/MsgBase.h"
#include "druvo/Port/PortTypes.h"

#include <array>
#include <cstdint>

namespace Druvo::Protocol::Ctrl
{
// The control protocol: which protocols the firmware speaks, versions, boot and serial number.
constexpr int ProtocolId = 7;
constexpr int ProtocolVersion = 0;

// Message codes of the family.
enum ECode : int
{
    CodeQryVersion = 0,
    CodeRpyVersion = 1,
    CodeQryProtocol = 2,
    CodeRpyProtocol = 3,
    CodeReqReboot = 4,
    CodeReqBoot = 5,
    CodeQryVersionSpec = 6,
    CodeRpyVersionSpec = 7,
    CodeReqSetSerial = 8,
    CodeAckSetSerial = 9,
    CodeCount = 10,
};

// Every message writes its header, its fields in order and the trailer (Write returns the frame
// length), and reads them back from a received frame (Read returns the bytes consumed); both give
// -1 when the buffer or frame ended first. When the frame header asks for 7-bit forms, 8-bit fields
// are sent as value AND 0x7F, 16-bit ones in 3 bytes and 32-bit ones in 5.

class CQryVersion : public Port::CMsgBase
{
public:
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;
};

// The firmware's version record; the program keeps its fields in wire order and reads none.
class CRpyVersion : public Port::CMsgBase
{
public:
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;

    uint8_t m_field1 = 0;
    uint8_t m_field2 = 0;
    uint16_t m_field3 = 0;
    uint8_t m_field4 = 0;
    uint8_t m_field5 = 0;
    uint16_t m_field6 = 0;
    uint16_t m_field7 = 0;
    uint32_t m_field8 = 0;
};

class CQryProtocol : public Port::CMsgBase
{
public:
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;
};

// The protocol table: for each id 0 .. 14 whether the firmware speaks it and in which version.
// On the wire: a count byte, then one (id, version) byte pair per present id in ascending order.
class CRpyProtocol : public Port::CMsgBase
{
public:
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    // Entries with an id of 15 or more are read and dropped.
    int Read(Port::CBitStream& stream) override;

    void Clear();
    void SetProtocol(int id, int version);
    bool IsPresent(int id) const { return id >= 0 && id < Port::ProtocolCount && m_present[id]; }
    int GetVersion(int id) const { return (id >= 0 && id < Port::ProtocolCount) ? m_version[id] : 0; }

    std::array<bool, Port::ProtocolCount> m_present{};
    std::array<int32_t, Port::ProtocolCount> m_version{};
};

class CReqReboot : public Port::CMsgBase
{
public:
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;

    uint8_t m_mode = 0; // always sent as value AND 0x7F
};

class CReqBoot : public Port::CMsgBase
{
public:
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;

    uint32_t m_value = 0;
};

class CQryVersionSpec : public Port::CMsgBase
{
public:
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;

    uint8_t m_kind = 0;
};

class CRpyVersionSpec : public Port::CMsgBase
{
public:
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;

    uint8_t m_kind = 3;
    uint16_t m_value1 = 0xFFFF;
    uint16_t m_value2 = 0xFFFF;
};

class CReqSetSerial : public Port::CMsgBase
{
public:
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;

    uint32_t m_serial = 0;
};

class CAckSetSerial : public Port::CMsgBase
{
public:
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;

    uint8_t m_result = 0;
};
} // namespace Druvo::Protocol::Ctrl
