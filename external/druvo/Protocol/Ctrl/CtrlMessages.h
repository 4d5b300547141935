#pragma once

#include "druvo/Port/CodedMsg.h"
#include "druvo/Port/FieldMsg.h"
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

using CQryVersion = Port::CCodedMsg<Port::CFieldMsg, CodeQryVersion>;

// The firmware's version record; the program keeps its fields in wire order and reads none.
class CRpyVersion : public Port::CFieldMsg
{
  public:
    explicit CRpyVersion(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeRpyVersion) {}

    uint8_t m_field1 = 0;
    uint8_t m_field2 = 0;
    uint16_t m_field3 = 0;
    uint8_t m_field4 = 0;
    uint8_t m_field5 = 0;
    uint16_t m_field6 = 0;
    uint16_t m_field7 = 0;
    uint32_t m_field8 = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

using CQryProtocol = Port::CCodedMsg<Port::CFieldMsg, CodeQryProtocol>;

// The protocol table: for each id 0 .. 14 whether the firmware speaks it and in which version.
// On the wire: a count byte, then one (id, version) byte pair per present id in ascending order.
class CRpyProtocol : public Port::CFieldMsg
{
  public:
    explicit CRpyProtocol(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeRpyProtocol) {}

    void Clear();
    void SetProtocol(int id, int version);
    bool IsPresent(int id) const { return id >= 0 && id < Port::ProtocolCount && m_present[id]; }
    int GetVersion(int id) const { return (id >= 0 && id < Port::ProtocolCount) ? m_version[id] : 0; }

    std::array<bool, Port::ProtocolCount> m_present{};
    std::array<int32_t, Port::ProtocolCount> m_version{};

  protected:
    // Entries with an id of 15 or more are read and dropped.
    void CodeFields(Port::CFieldCoder& coder) override;
};

class CReqReboot : public Port::CFieldMsg
{
  public:
    explicit CReqReboot(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeReqReboot) {}

    uint8_t m_mode = 0; // always sent as value AND 0x7F

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

class CReqBoot : public Port::CFieldMsg
{
  public:
    explicit CReqBoot(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeReqBoot) {}

    uint32_t m_value = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

class CQryVersionSpec : public Port::CFieldMsg
{
  public:
    explicit CQryVersionSpec(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeQryVersionSpec) {}

    uint8_t m_kind = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

class CRpyVersionSpec : public Port::CFieldMsg
{
  public:
    explicit CRpyVersionSpec(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeRpyVersionSpec) {}

    uint8_t m_kind = 3;
    uint16_t m_value1 = 0xFFFF;
    uint16_t m_value2 = 0xFFFF;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

class CReqSetSerial : public Port::CFieldMsg
{
  public:
    explicit CReqSetSerial(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeReqSetSerial) {}

    uint32_t m_serial = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};

class CAckSetSerial : public Port::CFieldMsg
{
  public:
    explicit CAckSetSerial(Port::CProtocolBase* protocol) : CFieldMsg(protocol, CodeAckSetSerial) {}

    uint8_t m_result = 0;

  protected:
    void CodeFields(Port::CFieldCoder& coder) override;
};
} // namespace Druvo::Protocol::Ctrl
