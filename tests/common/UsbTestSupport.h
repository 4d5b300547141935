/*
 * Stands in for the toolkit, the timers and the USB hardware so that a test decides when each
 * thing happens. A test plugs an identity into CFakeBackend, which builds an engine for it; Open
 * then hands out CFakeDevice objects that answer queries from that engine. Bulk transfers are only
 * noted when started, and end when the test completes or cancels them, which calls the listener on
 * the completing thread. What the devices were asked to do gathers in the SCalls of the plugged
 * entry, where it can be read after a device has closed. Events posted meanwhile wait for
 * PumpEvents or PumpUntil.
 */
#pragma once

// Shared by the USB layer's tests: the toolkit without a display, a hand-driven timer, and a
// backend whose devices a test drives. A fake device answers identification queries through a
// virtual instrument's engine in-process and completes transfers when the test says so.

#include "USB/Timer.h"
#include "common/WaitDeadline.h"
#include "engine/Engine.h"
#include "platform/UsbBackend.h"
#include "platform/VirtualInstrumentWire.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>

namespace UsbTest
{
using namespace Velloria::Platform;

// The toolkit's base library, once per process, so that posted events can be processed.
inline void EnsureToolkit()
{
    // The first call starts the toolkit and later calls do nothing; it is shut down when the
    // process ends.
    static wxInitializer initializer;
}

// Handles every posted event on this (the main) thread.
inline void PumpEvents()
{
    // Without an application object, as before EnsureToolkit, there is nothing to process.
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->ProcessPendingEvents();
}

// Pumps events until condition holds or timeoutMs passed; returns the condition.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    // The condition is tested after each pump and before the deadline, so it gets at least one
    // look even with a timeout of 0.
    const CWaitDeadline deadline(timeoutMs);
    for (;;)
    {
        PumpEvents();
        if (condition())
            return true;
        if (deadline.IsPast())
            return false;
        // Leaves time for other threads whose events or results the condition waits for.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// No real time passes here: Start only records the request, and the expiry comes when the test
// calls Fire.
class CFakeTimer : public Ostrel::USB::ITimer
{
  public:
    explicit CFakeTimer(std::function<void()> onExpiry) : m_onExpiry(std::move(onExpiry)) {}
    void Start(int milliseconds) override
    {
        m_isRunning = true;
        m_lastStartMs = milliseconds;
        ++m_starts;
    }
    void Stop() override { m_isRunning = false; }
    bool IsRunning() const override { return m_isRunning; }
    // The timer's time passed: it expires once.
    void Fire()
    {
        // A stopped timer, or one that has already expired, does not call back.
        if (!m_isRunning)
            return;
        // Cleared before the callback, so that a callback which starts the timer again leaves it
        // running.
        m_isRunning = false;
        m_onExpiry();
    }
    int m_lastStartMs = 0;
    int m_starts = 0;

  private:
    std::function<void()> m_onExpiry;
    bool m_isRunning = false;
};

// A timer maker that remembers the last timer it made.
struct SFakeTimers
{
    // Not owned: it is valid only as long as whoever received the timer keeps it.
    CFakeTimer* last = nullptr;
    Ostrel::USB::TimerMaker Maker()
    {
        // The lambda holds this object's address, so the SFakeTimers must outlive every use of the
        // maker.
        return [this](std::function<void()> onExpiry)
        {
            auto timer = std::make_unique<CFakeTimer>(std::move(onExpiry));
            last = timer.get();
            return std::unique_ptr<Ostrel::USB::ITimer>(std::move(timer));
        };
    }
};

// Kept in the backend's entry, not in the device, so the numbers add up over successive opens of
// one device and remain after it is gone.
struct SCalls
{
    std::vector<std::vector<uint8_t>> asyncWrites;
    std::vector<std::vector<uint8_t>> syncWrites;
    int reads = 0;
    int cancels = 0;
    int closes = 0;
    // Data-mode closes that came while a bulk read had been started and not completed.
    int closesWithReadOutstanding = 0;
    bool areInterruptsEnabled = false;
};

// Holds references to the engine and the call record of its SFake, so the backend must outlive the
// device. A bulk read and a bulk write can be outstanding side by side, but only one of each.
class CFakeDevice : public IUsbDevice
{
  public:
    CFakeDevice(VirtualInstrument::CEngine& engine, EUsbOpenMode mode, IUsbDataListener* listener, SCalls& calls,
                std::function<void()> onClose)
        : m_engine(engine), m_mode(mode), m_listener(listener), m_calls(calls), m_onClose(std::move(onClose))
    {
    }
    ~CFakeDevice() override
    {
        // The thread uses this object's members, so it has to end before anything is closed or
        // destroyed.
        if (m_layerThread.joinable())
            m_layerThread.join();
        // Does nothing after an explicit Close; otherwise it frees the backend's entry for the
        // next data-mode open.
        Close();
    }

    EUsbResult GetDriverName(std::string& name) override
    {
        auto answer = m_engine.HandleDriverQuery(Velloria::VirtualWire::QueryDriverName);
        if (!answer)
            return EUsbResult::Stall;
        name.assign(answer->begin(), answer->end());
        return EUsbResult::Success;
    }
    EUsbResult GetStringIndex(EUsbStringIndex which, uint8_t& index) override
    {
        // The query code is the enum value plus one, so the enum's order has to match the order of
        // the codes on the wire.
        auto answer = m_engine.HandleDriverQuery(static_cast<uint8_t>(1 + static_cast<int>(which)));
        if (!answer || answer->size() != 1)
            return EUsbResult::Stall;
        index = (*answer)[0];
        return EUsbResult::Success;
    }
    EUsbResult GetInterfaceNumber(uint16_t& number) override
    {
        auto answer = m_engine.HandleDriverQuery(Velloria::VirtualWire::QueryInterfaceNumber);
        if (!answer || answer->size() != 2)
            return EUsbResult::Stall;
        // Low byte first: the answer 02 01 is interface number 0x0102.
        number = static_cast<uint16_t>((*answer)[0] | ((*answer)[1] << 8));
        return EUsbResult::Success;
    }
    EUsbResult ControlTransfer(const uint8_t* setup, uint8_t* data, size_t capacity, size_t& length, unsigned) override
    {
        auto answer = m_engine.HandleControl(setup);
        // Set before the checks, so that a stall or an overflow reports no bytes; an answer too
        // long for the buffer is not copied even in part.
        length = 0;
        if (!answer)
            return EUsbResult::Stall;
        if (answer->size() > capacity)
            return EUsbResult::Overflow;
        std::memcpy(data, answer->data(), answer->size());
        length = answer->size();
        return EUsbResult::Success;
    }
    EUsbResult StartBulkRead(uint8_t* buffer, size_t capacity) override
    {
        // The stored pointer doubles as the mark of an outstanding read. The caller's buffer must
        // stay alive until CompleteRead, which fills it.
        if (m_readBuffer)
            return EUsbResult::Pending;
        if (m_isDisconnected)
            return EUsbResult::Disconnected;
        m_readBuffer = buffer;
        m_readCapacity = capacity;
        ++m_calls.reads;
        return EUsbResult::Success;
    }
    EUsbResult StartBulkWrite(const uint8_t* data, size_t length) override
    {
        if (m_isWritePending)
            return EUsbResult::Pending;
        if (m_isDisconnected)
            return EUsbResult::Disconnected;
        m_isWritePending = true;
        // The bytes are copied, so the caller's data is not needed after this call; the write
        // stays pending until CompleteWrite or CancelTransfers.
        m_calls.asyncWrites.emplace_back(data, data + length);
        m_lastWriteLength = length;
        return EUsbResult::Success;
    }
    EUsbResult WriteSync(const uint8_t* data, size_t length, unsigned, size_t& written) override
    {
        written = 0;
        if (m_isDisconnected)
            return EUsbResult::Disconnected;
        // A failure set by the test is returned before anything is recorded, so syncWrites lists
        // successful writes only.
        if (m_syncWriteResult != EUsbResult::Success)
            return m_syncWriteResult;
        m_calls.syncWrites.emplace_back(data, data + length);
        written = length;
        // Runs before the write returns, so an outstanding read can complete, and its listener be
        // called, inside the caller's WriteSync.
        if (m_onSyncWrite)
            m_onSyncWrite(*this);
        return EUsbResult::Success;
    }
    EUsbResult DrainInterruptRecords() override { return EUsbResult::Success; }
    EUsbResult EnableInterruptRecords(bool isEnabled) override
    {
        if (m_isDisconnected)
            return EUsbResult::Disconnected;
        m_calls.areInterruptsEnabled = isEnabled;
        return EUsbResult::Success;
    }
    EUsbResult CancelTransfers() override
    {
        ++m_calls.cancels;
        // A pending write ends within this call, reported as Cancelled with a count of 0. An
        // outstanding read is left for the test to complete.
        if (m_isWritePending)
            CompleteWrite(EUsbResult::Cancelled);
        return EUsbResult::Success;
    }
    EUsbResult Close() override
    {
        // The destructor calls Close as well, and the flag keeps a device from being counted
        // twice.
        if (!m_isClosed)
        {
            m_isClosed = true;
            // Query-mode opens are left out, so the counters describe the data session alone.
            if (m_mode == EUsbOpenMode::Data)
            {
                ++m_calls.closes;
                m_calls.closesWithReadOutstanding += IsReadOutstanding() ? 1 : 0;
            }
            if (m_onClose)
                m_onClose();
        }
        return EUsbResult::Success;
    }

    // The test as the layer thread.
    bool IsReadOutstanding() const { return m_readBuffer != nullptr; }
    void CompleteRead(const std::vector<uint8_t>& bytes, EUsbResult result = EUsbResult::Success)
    {
        uint8_t* buffer = m_readBuffer;
        // Cleared before the listener is told, so that the listener can start the next read from
        // within its callback. Bytes may be passed only while a read is outstanding, since they go
        // into its buffer.
        m_readBuffer = nullptr;
        if (result == EUsbResult::Success && !bytes.empty())
            std::memcpy(buffer, bytes.data(), bytes.size());
        m_listener->OnBulkReadDone(result, result == EUsbResult::Success ? bytes.size() : 0);
    }
    void CompleteWrite(EUsbResult result = EUsbResult::Success)
    {
        // Cleared first for the same reason as in CompleteRead: the listener may start another
        // write at once.
        m_isWritePending = false;
        m_listener->OnBulkWriteDone(result, result == EUsbResult::Success ? m_lastWriteLength : 0);
    }
    // CompleteRead on a thread of its own, as the backend's thread ends a read while the caller
    // goes on; the short pause makes it end, as a rule, after the caller began to wait for it. The
    // device waits for that thread before it goes.
    void CompleteReadOnLayerThread(std::vector<uint8_t> bytes)
    {
        // May be called once per device: the thread is joined only in the destructor, and
        // assigning over a joinable std::thread ends the program.
        m_layerThread = std::thread(
            [this, bytes = std::move(bytes)]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                CompleteRead(bytes);
            });
    }
    void SendInterrupt(const std::array<uint8_t, 16>& record) { m_listener->OnInterruptRecord(record.data()); }
    void FailInterrupts(EUsbResult result) { m_listener->OnInterruptError(result); }
    // The session ended while nothing was outstanding: every later start answers Disconnected.
    void Disconnect() { m_isDisconnected = true; }

    // What WriteSync answers; a test sets another value to make synchronous writes fail.
    EUsbResult m_syncWriteResult = EUsbResult::Success;
    // By default the instrument answers at once, which ends an outstanding read (empty here).
    std::function<void(CFakeDevice&)> m_onSyncWrite = [](CFakeDevice& self)
    {
        if (self.IsReadOutstanding())
            self.CompleteRead({});
    };

  private:
    VirtualInstrument::CEngine& m_engine;
    EUsbOpenMode m_mode;
    IUsbDataListener* m_listener;
    SCalls& m_calls;
    std::function<void()> m_onClose;
    uint8_t* m_readBuffer = nullptr;
    size_t m_readCapacity = 0;
    bool m_isWritePending = false;
    size_t m_lastWriteLength = 0;
    bool m_isDisconnected = false;
    bool m_isClosed = false;
    std::thread m_layerThread;
};

// Devices a test plugs in and out; each is a virtual instrument's engine for its identity.
class CFakeBackend : public IUsbBackend
{
  public:
    // Lives on the heap and moves from m_present to m_gone by pointer, so references to it, its
    // engine and its calls hold after Unplug.
    struct SFake
    {
        std::string path;
        EUsbInterfaceRow row = EUsbInterfaceRow::Control;
        std::unique_ptr<VirtualInstrument::CEngine> engine;
        EUsbResult openResult = EUsbResult::Success; // Busy, NoPermission, ...
        SCalls calls;
        // Not owned; the device's Close sets it back to null.
        CFakeDevice* open = nullptr; // the data-mode device while open
        int queryOpens = 0;
    };

    const char* GetName() const override { return "fake"; }
    EUsbResult Enumerate(std::vector<SUsbDevicePath>& devices) override
    {
        // Emptied first, so a failing enumeration leaves no devices in the list. Otherwise they
        // come in order of their paths, as the map keeps them.
        devices.clear();
        if (m_enumerateResult != EUsbResult::Success)
            return m_enumerateResult;
        for (auto& [path, fake] : m_present)
            devices.push_back({path, fake->row});
        return EUsbResult::Success;
    }
    EUsbResult Open(const std::string& path, EUsbOpenMode mode, IUsbDataListener* listener,
                    std::unique_ptr<IUsbDevice>& device) override
    {
        auto found = m_present.find(path);
        if (found == m_present.end())
            return EUsbResult::NotFound;
        SFake& fake = *found->second;
        if (fake.openResult != EUsbResult::Success)
            return fake.openResult;
        // Queries are not exclusive: they succeed even while a data-mode device is open, and do
        // not occupy the entry.
        if (mode == EUsbOpenMode::Query)
        {
            ++fake.queryOpens;
            device = std::make_unique<CFakeDevice>(*fake.engine, mode, listener, fake.calls, nullptr);
            return EUsbResult::Success;
        }
        if (fake.open)
            return EUsbResult::Busy;
        auto made =
            std::make_unique<CFakeDevice>(*fake.engine, mode, listener, fake.calls, [&fake] { fake.open = nullptr; });
        // The pointer is noted before ownership goes to the caller; while it is set, a second
        // data-mode open answers Busy.
        fake.open = made.get();
        device = std::move(made);
        return EUsbResult::Success;
    }
    void SetHotplugListener(IUsbHotplugListener* listener) override { m_hotplug = listener; }

    SFake& Plug(const std::string& path, VirtualInstrument::SIdentity identity,
                EUsbInterfaceRow row = EUsbInterfaceRow::Control)
    {
        auto fake = std::make_unique<SFake>();
        fake->path = path;
        fake->row = row;
        fake->engine = std::make_unique<VirtualInstrument::CEngine>(std::move(identity));
        SFake& made = *fake;
        // An entry still present under this path would be destroyed here, along with the engine
        // its devices refer to, so unplug a path before using it again.
        m_present[path] = std::move(fake);
        return made;
    }
    // The device leaves; an open device's transfers end as a pulled cable ends them.
    void Unplug(const std::string& path)
    {
        auto found = m_present.find(path);
        if (found == m_present.end())
            return;
        if (found->second->open)
            found->second->open->Disconnect();
        m_gone.push_back(std::move(found->second));
        m_present.erase(found);
    }
    // Finds only devices that are plugged in; for another path, at() throws std::out_of_range.
    SFake& Fake(const std::string& path) { return *m_present.at(path); }

    // Plug and Unplug do not call it: a test that wants a hotplug notice gives it through this
    // pointer.
    IUsbHotplugListener* m_hotplug = nullptr;
    EUsbResult m_enumerateResult = EUsbResult::Success;

  private:
    std::map<std::string, std::unique_ptr<SFake>> m_present;
    std::vector<std::unique_ptr<SFake>> m_gone; // kept: their devices may still be referenced
};

// An identity of a supported instrument with the given product id.
inline VirtualInstrument::SIdentity Instrument(uint16_t productId, uint16_t cpuKind = 0,
                                               uint32_t maxMessageSize = 0x4000)
{
    VirtualInstrument::SIdentity identity;
    identity.productId = productId;
    identity.cpuKind = cpuKind;
    identity.maxMessageSize = maxMessageSize;
    // Product id 7, for example, gets the name "Vokra 7", which tells devices apart in a test.
    identity.product = "Vokra " + std::to_string(productId);
    return identity;
}
} // namespace UsbTest
