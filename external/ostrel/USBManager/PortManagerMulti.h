#pragma once

#include "USBManager/IProbe.h"
#include "USBManager/PortManagerBase.h"
#include "USBManager/ProbeList.h"

#include "USB/CDeviceFilter.h"
#include "USB/Timer.h"

#include <wx/event.h>

#include <functional>
#include <memory>
#include <vector>

namespace Ostrel::Port
{
class IOneShotTimer;
class ITimerFactory;
} // namespace Ostrel::Port

namespace Ostrel::USB
{
class CEvent;
class CFactory;
} // namespace Ostrel::USB

namespace Ostrel::USBManager
{
class IPortManager;
struct SInstrumentInfo;

// Makes the instrument list the windows show (nullptr: no list can be shown).
using ProbeListMaker = std::function<std::unique_ptr<IProbeList>()>;
class CProbe;

// The reasons an instrument whose protocols are known cannot be served ("Incompatible: ..."), or
// an empty text. Versions in whole versions as the port managers take them.
wxString IncompatibilityText(const SInstrumentInfo& info, const Ostrel::USB::CDeviceFilter& filter,
                             float minimumVersion, float requiredVersion);
// The line of a finished probe in the instrument list.
wxString ProbeEntryText(const CProbe& probe);

// Serves one of several instruments: opens every connected instrument at once through up to 10
// probes, asks each for its protocols and judges it against the device filter and the firmware
// bounds; connects by itself when exactly one is compatible and otherwise lets the user choose in
// the instrument list. Reports through IPortManager like the single-instrument manager. GUI thread.
class CPortManagerMulti : public wxEvtHandler, public CPortManagerBase, public IProbe, public IProbeDialog
{
  public:
    static constexpr size_t MaxProbes = 10;
    // After the last probe finished the manager waits this long for others before it decides.
    static constexpr int DecideDelayMs = 500;
    // A chosen instrument is selected this long after the reconnect was asked for.
    static constexpr int SelectDelayMs = 50;

    // listener: not owned. makeList: the instrument list (may be empty: no list; only a single
    // compatible instrument is then connected). timers: the decision timer and the probes' reply
    // timers; makeTimer: the probes' reopen timers (defaults: the toolkit's). A USB error while
    // the factory is made is swallowed (no probes then).
    CPortManagerMulti(IPortManager* listener, const Ostrel::USB::CDeviceFilter& filter, float minimumVersion,
                      float requiredVersion, ProbeListMaker makeList = {},
                      Ostrel::Port::ITimerFactory* timers = nullptr, Ostrel::USB::TimerMaker makeTimer = {});
    ~CPortManagerMulti() override;
    CPortManagerMulti(const CPortManagerMulti&) = delete;
    CPortManagerMulti& operator=(const CPortManagerMulti&) = delete;

    Ostrel::Port::CPortUSB* GetPort() override;
    const SInstrumentInfo& GetDeviceInfo() const override;
    void ShowDeviceList() override;
    void StartProbe() override;
    void CloseDevice() override;

    void OnProbeFinished(CProbe* probe, int result) override;
    void OnProbeClosed(CProbe* probe) override;
    void OnDeviceChosen(int portIndex) override;
    void OnDialogClosed() override;

    // What the list shows now, one entry per finished probe.
    std::vector<SProbeEntry> GetEntries() const;
    size_t GetProbeCount() const { return m_probes.size(); }
    bool HasSelection() const { return m_selected != nullptr; }

  private:
    enum EAction : int
    {
        ActionNone = 0,
        ActionDecide = 1,
        ActionSelectChosen = 2,
    };

    void CreateProbes();
    void RefreshList();
    void StartTimer(int action, int milliseconds);
    void OnTimer();
    void Select(CProbe* probe);
    bool IsListShown() const;
    void ShowList();
    void OnDeviceFailure(Ostrel::USB::CEvent& event);

    IPortManager* m_listener;
    Ostrel::USB::CDeviceFilter m_filter;
    float m_minimumVersion;
    float m_requiredVersion;
    Ostrel::Port::ITimerFactory* m_timers;
    Ostrel::USB::TimerMaker m_makeTimer;
    std::unique_ptr<Ostrel::USB::CFactory> m_factory;
    std::unique_ptr<IProbeList> m_list;
    std::vector<std::unique_ptr<CProbe>> m_probes;
    CProbe* m_selected = nullptr;
    std::unique_ptr<SInstrumentInfo> m_selectedInfo;
    int m_chosenPortIndex = -1;
    int m_action = ActionNone;
    std::unique_ptr<Ostrel::Port::IOneShotTimer> m_timer;
};
} // namespace Ostrel::USBManager
