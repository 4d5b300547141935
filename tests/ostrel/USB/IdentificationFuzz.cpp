// Identifies a device whose every answer comes from the input: driver name, string indices,
// interface number, descriptors and vendor requests of any length and any outcome. Whatever the
// device answers, identification fills the record or fails, and never crashes or reads past an
// answer.
//
// Input: a sequence of answers, one per question in the order they are asked, each a status byte
// (0 success, 1 stall, 2 time-out, 3 gone, 4 overflow, 5 I/O error) and, on success, a length byte
// and that many bytes. Byte 0 picks the interface row; when the input runs out every question
// stalls.
#include "USB/Callbacks.h"
#include "USB/DeviceIdentification.h"
#include "USBManager/DeviceInfo.h"

#include "common/FuzzSeeds.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Velloria::Platform;

namespace
{
class CAnswers
{
  public:
    CAnswers(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // The next answer: its result and bytes.
    EUsbResult Next(std::vector<uint8_t>& bytes)
    {
        bytes.clear();
        if (m_at >= m_size)
            return EUsbResult::Stall;
        const uint8_t status = m_data[m_at++];
        static const EUsbResult failures[] = {EUsbResult::Stall, EUsbResult::Timeout, EUsbResult::Disconnected,
                                              EUsbResult::Overflow, EUsbResult::Io};
        if (status % 6 != 0)
            return failures[status % 6 - 1];
        if (m_at >= m_size)
            return EUsbResult::Success;
        const size_t stated = m_data[m_at++];
        const size_t length = std::min(stated, m_size - m_at);
        bytes.assign(m_data + m_at, m_data + m_at + length);
        m_at += length;
        return EUsbResult::Success;
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class CScriptedDevice : public IUsbDevice
{
  public:
    explicit CScriptedDevice(CAnswers& answers) : m_answers(answers) {}
    EUsbResult GetDriverName(std::string& name) override
    {
        std::vector<uint8_t> bytes;
        const EUsbResult result = m_answers.Next(bytes);
        if (result == EUsbResult::Success)
            name.assign(bytes.begin(), bytes.end());
        return result;
    }
    EUsbResult GetStringIndex(EUsbStringIndex, uint8_t& index) override
    {
        std::vector<uint8_t> bytes;
        const EUsbResult result = m_answers.Next(bytes);
        if (result == EUsbResult::Success)
            index = bytes.empty() ? 0 : bytes[0];
        return result;
    }
    EUsbResult GetInterfaceNumber(uint16_t& number) override
    {
        std::vector<uint8_t> bytes;
        const EUsbResult result = m_answers.Next(bytes);
        if (result == EUsbResult::Success)
            number = static_cast<uint16_t>(bytes.size() >= 2 ? bytes[0] | (bytes[1] << 8) : 0);
        return result;
    }
    EUsbResult ControlTransfer(const uint8_t*, uint8_t* data, size_t capacity, size_t& length, unsigned) override
    {
        std::vector<uint8_t> bytes;
        const EUsbResult result = m_answers.Next(bytes);
        length = 0;
        if (result != EUsbResult::Success)
            return result;
        // A device may send less than asked, or more: the layer cuts it to the buffer.
        length = std::min(bytes.size(), capacity);
        if (length)
            std::memcpy(data, bytes.data(), length);
        return result;
    }
    EUsbResult StartBulkRead(uint8_t*, size_t) override { return EUsbResult::InvalidArgument; }
    EUsbResult StartBulkWrite(const uint8_t*, size_t) override { return EUsbResult::InvalidArgument; }
    EUsbResult WriteSync(const uint8_t*, size_t, unsigned, size_t&) override { return EUsbResult::InvalidArgument; }
    EUsbResult DrainInterruptRecords() override { return EUsbResult::Success; }
    EUsbResult EnableInterruptRecords(bool) override { return EUsbResult::InvalidArgument; }
    EUsbResult CancelTransfers() override { return EUsbResult::Success; }
    EUsbResult Close() override { return EUsbResult::Success; }

  private:
    CAnswers& m_answers;
};

class CScriptedBackend : public IUsbBackend
{
  public:
    explicit CScriptedBackend(CAnswers& answers) : m_answers(answers) {}
    const char* GetName() const override { return "scripted"; }
    EUsbResult Enumerate(std::vector<SUsbDevicePath>& devices) override
    {
        devices = {{"scripted", EUsbInterfaceRow::Control}};
        return EUsbResult::Success;
    }
    EUsbResult Open(const std::string&, EUsbOpenMode, IUsbDataListener*, std::unique_ptr<IUsbDevice>& device) override
    {
        device = std::make_unique<CScriptedDevice>(m_answers);
        return EUsbResult::Success;
    }
    void SetHotplugListener(IUsbHotplugListener*) override {}

  private:
    CAnswers& m_answers;
};

class CIgnoredErrors : public Ostrel::USB::IFactoryCallback
{
  public:
    void OnDeviceArrived(uint8_t) override {}
    void OnDeviceRemoved(uint8_t) override {}
    void OnPortError(uint8_t, Ostrel::USB::SResult) override {}
    void OnError(Ostrel::USB::SResult) override {}
};

// Appends one successful answer.
void Answer(FuzzInput& input, const std::vector<uint8_t>& bytes)
{
    input.push_back(0);
    input.push_back(static_cast<uint8_t>(bytes.size()));
    input.insert(input.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> StringDescriptor(const char* text)
{
    std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * std::strlen(text)), 3};
    for (const char* c = text; *c; ++c)
    {
        d.push_back(static_cast<uint8_t>(*c));
        d.push_back(0);
    }
    return d;
}
} // namespace

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    // A well-behaved device answering each question in turn, then the same with every answer
    // empty, and one that fails each question.
    FuzzInput good = {1};
    Answer(good, {'l', 'i', 'b', 'u', 's', 'b'});
    Answer(good, {0x12, 0x01, 0x00, 0x02, 0xFF, 0, 0, 64, 0x5A, 0x2F, 0x23, 0, 0x04, 0x05, 1, 2, 3, 1});
    for (int i = 0; i < 4; ++i)
    {
        Answer(good, {static_cast<uint8_t>(i + 1)});
        const auto descriptor = StringDescriptor(i == 0 ? "Tessary" : "Keys");
        Answer(good, {descriptor[0], 3});
        Answer(good, descriptor);
    }
    Answer(good, {0, 0});
    for (int i = 0; i < 10; ++i)
        Answer(good, {static_cast<uint8_t>(i), 0, 0, 0});
    FuzzInput empty = {1};
    for (int i = 0; i < 30; ++i)
        Answer(empty, {});
    FuzzInput failing = {1};
    for (int i = 0; i < 30; ++i)
        failing.push_back(static_cast<uint8_t>(1 + i % 5));
    return {good, empty, failing};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x10000)
        return 0;
    CAnswers answers(data + 1, size - 1);
    CScriptedBackend backend(answers);
    CIgnoredErrors errors;
    Ostrel::USBManager::SDeviceInfo info;
    // Crashes are sought; the answer is not.
    static_cast<void>(Ostrel::USB::QueryDeviceCapabilities(backend, "scripted", data[0] % 6, info, &errors));
    return 0;
}
