/*
 * Keeps a pool of probes on the USB ports, turns their reports into list lines and verdicts, and
 * hands one probe's port to the listener as the connection. A report does not connect directly: it
 * starts a one-shot timer, whose action either decides among the finished probes or looks for the
 * port index chosen earlier, and both ways lead to Select. m_selected points into m_probes, so it
 * has to be cleared before its probe is erased. m_selectedInfo outlives the instrument's departure
 * and is what recognises it when it returns.
 */
#include "USBManager/PortManagerMulti.h"

#include "USBManager/DeviceInfo.h"
#include "USBManager/IPortManager.h"
#include "USBManager/Probe.h"

#include "Port/PortUSB.h"
#include "Protocol/ReplyTimer.h"
#include "USB/CFactory.h"
#include "USB/Events.h"
#include "platform/UsbBackend.h"

#include <algorithm>

namespace Ostrel::USBManager
{
namespace
{
constexpr int32_t CpuKindMain = 0;

// Versions are shown with a decimal point whatever the user's locale.
wxString Version(double version)
{
    // Two decimals are kept, so 1.1 is shown as "v1.10".
    return "v" + wxString::FromCDouble(version, 2);
}
} // namespace

// Collects all reasons that apply instead of stopping at the first. OnProbeFinished takes an empty
// result as compatible.
wxString IncompatibilityText(const SInstrumentInfo& info, const Ostrel::USB::CDeviceFilter& filter,
                             float minimumVersion, float requiredVersion)
{
    wxString reasons;
    // The filter gets its own CPU kind back, so this test turns on the product alone; the
    // instrument's kind is judged separately below.
    if (!filter.Matches(info.GetProductCode(), filter.GetCpuKind()))
        reasons += " Product does not match.";
    if (info.IsOldDriver())
        reasons += " USB driver is too old.";
    if (info.GetCpuKind() != CpuKindMain)
        reasons += " Interface type is unknown.";
    // The instrument counts in hundredths: 104 is 1.04. With a minimum of 1.05 and a required
    // version of 1.10 it is refused with "v1.10 required"; with a required version of 0 the text
    // names v1.05.
    const float version = info.GetVersion() / 100.0f;
    if (minimumVersion > version)
    {
        // Without a required version the minimum is what is required.
        const float required = requiredVersion < minimumVersion ? minimumVersion : requiredVersion;
        reasons += " OS is too old (" + Version(required) + " required).";
    }
    return reasons.empty() ? reasons : "Incompatible: " + reasons;
}

wxString ProbeEntryText(const CProbe& probe)
{
    // A probe keeps its last result while it waits or queries again, so the result counts only
    // together with the finished state.
    if (probe.GetResult() == ProbeProtocolsKnown && probe.IsFinished())
    {
        const SInstrumentInfo& info = probe.GetInstrumentInfo();
        // Version 106 gives "v1.06"; version 107 with build 12 gives "v1.07 b12".
        wxString version = Version(info.GetVersion() / 100.0);
        // An odd version is a test firmware: its build tells which one.
        if (info.GetVersion() % 2 != 0)
            version += wxString::Format(" b%d", static_cast<int>(info.GetBuild()));
        wxString text = info.GetProductText() + " (" + version + ")";
        if (!probe.IsCompatible())
            text += " " + probe.GetText();
        return text;
    }
    return probe.GetText();
}

namespace
{
wxString ResultText(int result)
{
    switch (result)
    {
    case ProbeTimeout:
        return "Error: Probe timeout";
    case ProbeNotMainCpu:
        return "Error: Unknown interface";
    case ProbeAccessDenied:
        return "Error: Device opened by another application";
    default:
        return "Error: Unknown error";
    }
}
} // namespace

CPortManagerMulti::CPortManagerMulti(IPortManager* listener, const Ostrel::USB::CDeviceFilter& filter,
                                     float minimumVersion, float requiredVersion, ProbeListMaker makeList,
                                     Ostrel::Port::ITimerFactory* timers, Ostrel::USB::TimerMaker makeTimer)
    : m_listener(listener), m_filter(filter), m_minimumVersion(minimumVersion), m_requiredVersion(requiredVersion),
      m_timers(timers), m_makeTimer(std::move(makeTimer))
{
    Bind(Ostrel::USB::wxEVT_USB_DEVICE_FAILURE, &CPortManagerMulti::OnDeviceFailure, this);
    Ostrel::Port::ITimerFactory& timerFactory = m_timers ? *m_timers : Ostrel::Port::GetTimerFactory();
    // Must exist before the probes do: their reports end in StartTimer, which uses m_timer without
    // a check.
    m_timer = timerFactory.CreateTimer([this] { OnTimer(); });
    if (makeList)
        m_list = makeList();
    if (m_list)
        m_list->SetListener(this);
    m_factory = std::make_unique<Ostrel::USB::CFactory>(this, wxID_ANY);
    CreateProbes();
}

CPortManagerMulti::~CPortManagerMulti()
{
    // The timer goes first so that no decision runs on half-destroyed state. The probes go before
    // the factory, whose pointer they were given.
    m_timer.reset();
    if (m_list)
        m_list->SetListener(nullptr);
    m_selected = nullptr;
    m_probes.clear();
    m_list.reset();
    m_factory.reset();
}

Ostrel::Port::CPortUSB* CPortManagerMulti::GetPort()
{
    return m_selected ? &m_selected->GetPort() : &Ostrel::Port::CPortUSB::GetPlaceholder();
}

const SInstrumentInfo& CPortManagerMulti::GetDeviceInfo() const
{
    // This is a copy taken at selection, so it still describes an instrument that has left, until
    // CloseDevice clears it.
    return m_selectedInfo ? *m_selectedInfo : GetEmptyInstrumentInfo();
}

// Tops the pool up and leaves existing probes alone: with the selected probe kept, nine are added.
void CPortManagerMulti::CreateProbes()
{
    if (!m_factory)
        return;
    // A probe's port reports its failures as events, after construction.
    while (m_probes.size() < MaxProbes)
        m_probes.push_back(
            std::make_unique<CProbe>(this, m_factory.get(), Ostrel::USB::CDeviceFilter::Any, m_timers, m_makeTimer));
}

void CPortManagerMulti::ShowDeviceList()
{
    // Fresh probes look at the ports again, while the selected one keeps its connection. With no
    // selection m_selected is null and the whole pool is replaced.
    std::erase_if(m_probes, [this](const auto& probe) { return probe.get() != m_selected; });
    CreateProbes();
    RefreshList();
    ShowList();
}

void CPortManagerMulti::StartProbe()
{
    // The port index must already be in m_chosenPortIndex (see OnDeviceChosen); the timer reads it
    // when it fires.
    StartTimer(ActionSelectChosen, SelectDelayMs);
}

void CPortManagerMulti::CloseDevice()
{
    if (!m_selected)
        return;
    CProbe* closing = m_selected;
    const bool wasOpen = closing->GetPort().IsOpen();
    // Cleared before the port closes, so that a close report from this probe no longer matches
    // m_selected and OnDisconnected is not called a second time.
    m_selected = nullptr;
    m_selectedInfo.reset();
    closing->GetPort().Close();
    // An instrument that already left was reported when it left.
    if (wasOpen)
        m_listener->OnDisconnected();
    std::erase_if(m_probes, [closing](const auto& probe) { return probe.get() == closing; });
    RefreshList();
}

std::vector<SProbeEntry> CPortManagerMulti::GetEntries() const
{
    std::vector<SProbeEntry> entries;
    // A device that denied access counts as finished too, so the user sees it with the reason.
    for (const auto& probe : m_probes)
        if (probe->IsFinished())
        {
            SProbeEntry entry;
            entry.portIndex = probe->GetInstrumentInfo().GetPortIndex();
            entry.text = ProbeEntryText(*probe);
            entry.isCurrent = probe.get() == m_selected;
            entry.isCompatible = probe->IsCompatible();
            entries.push_back(entry);
        }
    return entries;
}

void CPortManagerMulti::RefreshList()
{
    if (m_list)
        m_list->SetEntries(GetEntries());
}

bool CPortManagerMulti::IsListShown() const
{
    return m_list && m_list->IsListShown();
}

void CPortManagerMulti::ShowList()
{
    if (m_list && !m_list->IsListShown())
        m_list->ShowList();
}

void CPortManagerMulti::StartTimer(int action, int milliseconds)
{
    // There is one timer and one pending action: a later request replaces an earlier one, such as
    // a selection replacing a decision.
    m_action = action;
    if (!m_timer->Start(milliseconds))
        m_listener->SetStatusText("USB error: the probe timer could not be started");
}

void CPortManagerMulti::OnProbeFinished(CProbe* probe, int result)
{
    if (result == ProbeProtocolsKnown)
    {
        probe->SetText(IncompatibilityText(probe->GetInstrumentInfo(), m_filter, m_minimumVersion, m_requiredVersion));
        probe->SetCompatible(probe->GetText().empty());
    }
    else
    {
        probe->SetCompatible(false);
        probe->SetText(ResultText(result));
    }
    RefreshList();

    // While nothing is selected, each report starts the delay again, so instruments that answer
    // close together are judged together. If the list is still open when the timer fires, the
    // decision is dropped.
    if (!m_selected || IsListShown())
    {
        StartTimer(ActionDecide, DecideDelayMs);
        return;
    }
    // The connected instrument came back (on its own probe or another one). It is selected from
    // the timer: the instrument manager may close it again, which must not happen inside the
    // probe's own report.
    const SInstrumentInfo& info = probe->GetInstrumentInfo();
    // Compared by product and serial number, because the instrument may return on another port;
    // its new port index is then the one to select.
    if (probe->IsFinished() && m_selectedInfo && info.GetProductCode() == m_selectedInfo->GetProductCode() &&
        info.GetSerialText() == m_selectedInfo->GetSerialText())
    {
        m_chosenPortIndex = info.GetPortIndex();
        StartTimer(ActionSelectChosen, SelectDelayMs);
    }
}

void CPortManagerMulti::OnProbeClosed(CProbe* probe)
{
    RefreshList();
    // m_selected and m_selectedInfo stay set so that OnProbeFinished can recognise the instrument
    // later. Select had erased the other probes, so the pool is refilled to catch it on any of
    // them.
    if (probe == m_selected)
    {
        m_listener->OnDisconnected();
        CreateProbes();
    }
}

void CPortManagerMulti::OnTimer()
{
    const int action = m_action;
    // Cleared before acting, because the steps below can start the timer again.
    m_action = ActionNone;
    if (action == ActionDecide)
    {
        if (IsListShown())
            return;
        CProbe* only = nullptr;
        int compatible = 0;
        for (const auto& probe : m_probes)
            if (probe->IsFinished() && probe->IsCompatible())
            {
                only = probe.get();
                ++compatible;
            }
        // One compatible instrument is connected even when incompatible ones are present. With
        // none or several the list opens, provided some probe finished; otherwise nothing is
        // shown.
        if (compatible == 1)
        {
            if (only != m_selected)
                Select(only);
            return;
        }
        if (std::any_of(m_probes.begin(), m_probes.end(), [](const auto& probe) { return probe->IsFinished(); }))
            ShowList();
    }
    else if (action == ActionSelectChosen)
    {
        for (const auto& probe : m_probes)
            if (probe->IsFinished() && probe->GetInstrumentInfo().GetPortIndex() == m_chosenPortIndex)
            {
                // Select erases the other probes, which invalidates this loop, so the index is
                // cleared first and the function returns right after.
                m_chosenPortIndex = -1;
                Select(probe.get());
                return;
            }
    }
}

void CPortManagerMulti::Select(CProbe* probe)
{
    if (m_list && m_list->IsListShown())
        m_list->HideList();
    // A returning instrument can be on the selected probe itself; CloseDevice would then delete
    // the probe being selected.
    if (probe != m_selected)
        CloseDevice();
    std::erase_if(m_probes, [probe](const auto& other) { return other.get() != probe; });
    m_selected = probe;
    m_selectedInfo = std::make_unique<SInstrumentInfo>(probe->GetInstrumentInfo());
    RefreshList();
    // The instrument manager may refuse the instrument and close it from here: nothing after this.
    m_listener->OnConnected();
}

void CPortManagerMulti::OnDeviceChosen(int portIndex)
{
    // Choosing the connected instrument again keeps the connection and asks for no reconnect.
    if (m_selected && m_selectedInfo && m_selectedInfo->GetPortIndex() == portIndex)
    {
        OnDialogClosed();
        return;
    }
    // Stored before the listener is asked, so that the index is in place if StartProbe follows
    // from that call. A nonzero answer withdraws the choice.
    m_chosenPortIndex = portIndex;
    if (m_listener->PrepareReconnect() != 0)
        m_chosenPortIndex = -1;
}

void CPortManagerMulti::OnDialogClosed()
{
    // Closing the list without a connection gives up probing: the pool stays empty until
    // ShowDeviceList fills it, and a decision still pending finds nothing to do.
    if (m_selected)
        return;
    m_probes.clear();
    RefreshList();
}

void CPortManagerMulti::OnDeviceFailure(Ostrel::USB::CEvent& event)
{
    m_listener->SetStatusText("USB error: " + event.GetText());
}
} // namespace Ostrel::USBManager
