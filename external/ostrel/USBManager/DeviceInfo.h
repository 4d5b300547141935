#pragma once

#include <array>
#include <cstdint>
#include <wx/string.h>

// The identity of one USB instrument as the driver and the device reported it when it was found,
// and the same extended by the protocol table the instrument's control protocol answered.
// Header-only: the USB layer and the ports below the instrument manager keep these records too.

namespace Ostrel::USBManager
{
// Port index of a record that belongs to no slot.
inline constexpr uint8_t NoPortIndex = 255;

struct SDeviceInfo
{
  public:
    explicit SDeviceInfo(uint8_t portIndex = NoPortIndex) : m_portIndex(portIndex) { Clear(); }

    // Numbers to their "not known" values, flags off, texts but the interface text emptied.
    void Clear()
    {
        m_cpuKind = -1;
        m_interfaceNumber = 0;
        m_variant = 0;
        m_value1 = 0;
        m_imageKind = 0;
        m_buildKind = 0;
        m_name.clear();
        m_vendorId = 0;
        m_productCode = -1;
        m_version = 0;
        m_build = 0;
        m_maxMessageSize = 0;
        m_hasInterruptEvents = false;
        m_manufacturer.clear();
        m_productText.clear();
        m_serialText.clear();
        m_isOldDriver = false;
        m_isInUse = false;
    }

    // True when the filter (the USB layer's CDeviceFilter) accepts this device's product code and
    // CPU kind. A template, so that this record stays below the USB layer that keeps it.
    template <typename Filter> bool MatchesFilter(const Filter& filter) const
    {
        return filter.Matches(m_productCode, m_cpuKind);
    }

    // 0 Main, 1 Trace, 2 DSP Monitor; -1 not known.
    int32_t GetCpuKind() const { return m_cpuKind; }
    void SetCpuKind(int32_t kind) { m_cpuKind = kind; }
    uint16_t GetInterfaceNumber() const { return m_interfaceNumber; }
    void SetInterfaceNumber(uint16_t number) { m_interfaceNumber = number; }
    uint16_t GetVariant() const { return m_variant; }
    void SetVariant(uint16_t variant) { m_variant = variant; }
    // Answer of vendor request 1, kept only to be copied.
    uint16_t GetValue1() const { return m_value1; }
    void SetValue1(uint16_t value) { m_value1 = value; }
    // 0 OS, 1 Test, 4 Update.
    uint16_t GetImageKind() const { return m_imageKind; }
    void SetImageKind(uint16_t kind) { m_imageKind = kind; }
    // 0 Release, 1 Debug.
    uint16_t GetBuildKind() const { return m_buildKind; }
    void SetBuildKind(uint16_t kind) { m_buildKind = kind; }
    const wxString& GetName() const { return m_name; }
    void SetName(const wxString& name) { m_name = name; }
    uint16_t GetVendorId() const { return m_vendorId; }
    void SetVendorId(uint16_t id) { m_vendorId = id; }
    // The USB product id (a 16-bit value), or -1 when not known.
    int32_t GetProductCode() const { return m_productCode; }
    void SetProductCode(int32_t code) { m_productCode = code; }
    // Firmware version in hundredths: 312 is 3.12.
    uint16_t GetVersion() const { return m_version; }
    void SetVersion(uint16_t version) { m_version = version; }
    uint16_t GetBuild() const { return m_build; }
    void SetBuild(uint16_t build) { m_build = build; }
    // Largest frame in bytes the instrument accepts.
    int32_t GetMaxMessageSize() const { return m_maxMessageSize; }
    void SetMaxMessageSize(int32_t size) { m_maxMessageSize = size; }
    // Whether the port registers for interrupt records.
    bool HasInterfaceFlag() const { return m_hasInterruptEvents; }
    void SetInterfaceFlag(bool hasEvents) { m_hasInterruptEvents = hasEvents; }
    const wxString& GetInterfaceText() const { return m_interfaceText; }
    void SetInterfaceText(const wxString& text) { m_interfaceText = text; }
    const wxString& GetManufacturer() const { return m_manufacturer; }
    void SetManufacturer(const wxString& text) { m_manufacturer = text; }
    const wxString& GetProductText() const { return m_productText; }
    void SetProductText(const wxString& text) { m_productText = text; }
    const wxString& GetSerialText() const { return m_serialText; }
    void SetSerialText(const wxString& text) { m_serialText = text; }
    uint8_t GetPortIndex() const { return m_portIndex; }
    // The driver is too old to be served.
    bool IsOldDriver() const { return m_isOldDriver; }
    void SetOldDriver(bool isOld) { m_isOldDriver = isOld; }
    // Skipped when a port looks for a device to open, until the device is found again.
    bool IsInUse() const { return m_isInUse; }
    void SetInUse(bool isInUse) { m_isInUse = isInUse; }

  private:
    int32_t m_cpuKind = -1;
    uint16_t m_interfaceNumber = 0;
    uint16_t m_variant = 0;
    uint16_t m_value1 = 0;
    uint16_t m_imageKind = 0;
    uint16_t m_buildKind = 0;
    wxString m_name;
    uint16_t m_vendorId = 0;
    int32_t m_productCode = -1;
    uint16_t m_version = 0;
    uint16_t m_build = 0;
    int32_t m_maxMessageSize = 0;
    bool m_hasInterruptEvents = false;
    wxString m_interfaceText;
    wxString m_manufacturer;
    wxString m_productText;
    wxString m_serialText;
    uint8_t m_portIndex = NoPortIndex;
    bool m_isOldDriver = false;
    bool m_isInUse = false;
};

// Protocol ids the control protocol's table covers.
inline constexpr int ProtocolIdCount = 15;

struct SInstrumentInfo : public SDeviceInfo
{
  public:
    explicit SInstrumentInfo(const SDeviceInfo& device = SDeviceInfo()) : SDeviceInfo(device) {}

    // Ids outside 0..14 are ignored (setters) or absent (getters, version 0).
    void SetProtocolPresent(int id, bool isPresent)
    {
        if (IsValidId(id))
            m_protocols[static_cast<size_t>(id)].isPresent = isPresent;
    }
    void SetProtocolVersion(int id, int32_t version)
    {
        if (IsValidId(id))
            m_protocols[static_cast<size_t>(id)].version = version;
    }
    bool IsProtocolPresent(int id) const { return IsValidId(id) && m_protocols[static_cast<size_t>(id)].isPresent; }
    int32_t GetProtocolVersion(int id) const
    {
        return IsValidId(id) ? m_protocols[static_cast<size_t>(id)].version : 0;
    }

  private:
    struct SProtocolEntry
    {
        bool isPresent = false;
        int32_t version = 0;
    };
    static bool IsValidId(int id) { return id >= 0 && id < ProtocolIdCount; }
    std::array<SProtocolEntry, ProtocolIdCount> m_protocols{};
};

// The record of a port manager that has no instrument: port index 255, cleared, table cleared.
inline const SInstrumentInfo& GetEmptyInstrumentInfo()
{
    static const SInstrumentInfo empty;
    return empty;
}

// The record of a port that has no stream: all numbers 0, texts empty, port index 255.
inline const SDeviceInfo& GetEmptyDeviceInfo()
{
    static const SDeviceInfo empty = []
    {
        SDeviceInfo info;
        info.SetCpuKind(0);
        info.SetProductCode(0);
        return info;
    }();
    return empty;
}
} // namespace Ostrel::USBManager
