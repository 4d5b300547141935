/*
 * Takes an instrument from connection to shutdown: it identifies the product, creates one client
 * for each protocol in use, and turns later work into batches of requests. A batch runs one entry
 * at a time; replies of the protocol clients and the file manager arrive as callbacks, which call
 * ContinueQueue to start the next entry until OnQueueFinished closes the batch. m_state tells
 * which kind of batch is running, so it must be set before the batch starts. Invalidations that
 * arrive meanwhile are collected and sent as a follow-up batch. Notifications for the windows pass
 * through here to the active feature, the notifier or a silent listener.
 */
#include "USBManager/Manager.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ProgressInfo.h"
#include "FileManager/QuietListener.h"
#include "FileManager/SPartitionCache.h"
#include "Port/PortUSB.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/CSniffedNames.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"
#include "USBManager/ClientFactory.h"
#include "USBManager/DeviceInfo.h"
#include "USBManager/DownloadChecks.h"
#include "USBManager/FTNotifyState.h"
#include "USBManager/FTRequest.h"
#include "USBManager/FeatureHandler.h"
#include "USBManager/ICallback.h"
#include "USBManager/IDialogs.h"
#include "USBManager/IProgress.h"
#include "USBManager/Notifier.h"
#include "USBManager/PortManager.h"
#include "USBManager/QueueRunner.h"
#include "USBManager/ReportSwitch.h"
#include "USBManager/RequestList.h"
#include "USBManager/UIRequest.h"

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace Ostrel::USBManager
{
using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::SFileLocation;

namespace
{
// Protocol ids of the instrument's protocol table.
constexpr int ProtocolIdFileTransfer = 12;
constexpr int ProtocolIdUI = 6;
constexpr int ProtocolIdMIDIX = 13;
constexpr int ProtocolIdInstrCtrl = 10;
// Accepted versions.
constexpr int FileTransferMinVersion = 3;
// CreateProtocolClients passes the version on to the file manager only when it differs from this
// one, so a new file manager has to start out with this version.
constexpr int FileTransferMaxVersion = 10;
constexpr int UIVersion = 1;
constexpr int MIDIXVersion = 0;
constexpr int InstrCtrlVersion = 2;

constexpr int ModeMulti = 1;
// Answer of Shutdown while a batch is running. PrepareReconnect hands it on to the port manager.
constexpr int ShutdownRefused = 2;

// A whole partition in the pending invalidations.
constexpr int WholePartitionBank = -2;

bool IsWholePartition(const SFileLocation& location)
{
    return location.m_bank == WholePartitionBank && location.m_location == -1;
}

// The lambda holds its own copy of the list, because the request may run after the caller's vector
// is gone.
std::unique_ptr<CFTRequest> InvalidateFileRequest(IFileManagerSession* fileManager, const CFileLocations& files)
{
    return std::make_unique<CFTRequest>(fileManager, CFTRequest::InvalidateFile,
                                        [files](IFileManagerSession& session)
                                        { return session.InvalidateFile(files); });
}

std::unique_ptr<CFTRequest> InvalidatePartitionRequest(IFileManagerSession* fileManager, int partition)
{
    return std::make_unique<CFTRequest>(fileManager, CFTRequest::InvalidatePartition,
                                        [partition](IFileManagerSession& session)
                                        { return session.InvalidatePartition(partition); });
}

std::unique_ptr<CFTRequest> InvalidateEnableRequest(IFileManagerSession* fileManager, bool isOn)
{
    return std::make_unique<CFTRequest>(fileManager, CFTRequest::InvalidateEnable,
                                        [isOn](IFileManagerSession& session)
                                        { return isOn ? session.EnableInvalidate() : session.DisableInvalidate(); });
}

// Whether the instrument speaks protocol `id` in exactly version `required`; when not, the reason
// is added to `lines`: `missing` as it is, or `mismatch` formatted with the required and found version.
bool IsProtocolUsable(const SInstrumentInfo& info, int id, int required, const char* missing, const char* mismatch,
                      wxString& lines)
{
    const int version = info.GetProtocolVersion(id);
    if (!info.IsProtocolPresent(id))
    {
        lines += missing;
        return false;
    }
    if (version != required)
    {
        // The format takes the required version first, then the found one: with required 1 and
        // found 2 the UI text reads "UI protocol v1 is required, v2 was found."
        lines += wxString::Format(mismatch, required, version);
        return false;
    }
    return true;
}

// What the instrument's display shows while a command runs; 16 characters, the display's width.
wxString GetDisplayText(int command)
{
    switch (command)
    {
    case Ostrel::FileManager::CommandDownload:
        return "Downloading...  ";
    case Ostrel::FileManager::CommandUpload:
        return "Uploading...    ";
    case Ostrel::FileManager::CommandDelete:
        return "Deleting...     ";
    case Ostrel::FileManager::CommandClean:
        return "Cleaning...     ";
    case Ostrel::FileManager::CommandFormat:
        return "Formatting...   ";
    case Ostrel::FileManager::CommandConvert:
        return "Converting...   ";
    default:
        // A command without a text of its own gets a blank line of the same width as the others.
        return wxString(' ', 16);
    }
}

// Names the same six commands as GetDisplayText. A command added to only one of the two would show
// a text without a percentage, or a percentage under a blank line.
bool ShowsProgressOnDisplay(int command)
{
    switch (command)
    {
    case Ostrel::FileManager::CommandDownload:
    case Ostrel::FileManager::CommandUpload:
    case Ostrel::FileManager::CommandDelete:
    case Ostrel::FileManager::CommandClean:
    case Ostrel::FileManager::CommandFormat:
    case Ostrel::FileManager::CommandConvert:
        return true;
    default:
        return false;
    }
}
} // namespace

// Stands in as the listener when there is neither an active feature nor a notifier, so that
// ForwardTarget can return a reference in every case and its callers need no null check.
class CManager::CDummyNotifier : public Ostrel::FileManager::CQuietListener<>
{
  public:
    static CDummyNotifier& Instance()
    {
        static CDummyNotifier instance;
        return instance;
    }
};

// The pointer arguments are optional: null osVersions gives -1 for both limits, null protocols or
// featureMask gives an empty mask. A factory passed in is not owned; without one the manager makes
// its own. m_factory is initialised from m_ownFactory, so the class must declare m_ownFactory
// first, because members are initialised in declaration order.
CManager::CManager(const Ostrel::USB::CDeviceFilter& filter, const float* osVersions, const int* protocols,
                   const int* featureMask, Ostrel::USBManager::ICallback* callback, IProgress* progress, int mode,
                   IClientFactory* factory)
    : m_progress(progress), m_callback(callback), m_ownFactory(factory ? nullptr : std::make_unique<CClientFactory>()),
      m_factory(factory ? factory : m_ownFactory.get()), m_mode(mode), m_deviceFilter(filter),
      m_protocols(protocols ? *protocols : 0), m_emptyCache(std::make_unique<Ostrel::FileManager::SPartitionCache>())
{
    m_downloadCheck = std::make_unique<CDownloadCheck>(this);
    m_featureHandler = std::make_unique<CFeatureHandler>(featureMask ? *featureMask : 0, this, m_factory);
    const float minimum = osVersions ? osVersions[0] : -1.0f;
    const float required = osVersions ? osVersions[1] : -1.0f;
    m_portManager = m_factory->CreatePortManager(this, m_deviceFilter, minimum, required, mode);
    // Paired with the Release in the destructor, which is made only when this returned a non-null
    // pointer.
    m_sniffedNames = Ostrel::Product::CSniffedNames::Acquire();
}

CManager::~CManager()
{
    // The feature handler goes first, as it was given this manager and the factory. The port
    // manager goes after the clients, because they were created on the port that GetPort takes
    // from it.
    m_featureHandler.reset();
    ReleaseClients();
    m_failureRecorded = false;
    if (m_queueRunner)
        m_queueRunner->Abandon();
    m_queueRunner.reset();
    m_retiredRunners.clear();
    m_downloadCheck.reset();
    m_portManager.reset();
    m_failure = {};
    if (m_sniffedNames)
        Ostrel::Product::CSniffedNames::Release();
}

Ostrel::Port::CPortUSB* CManager::GetPort() const
{
    return m_portManager ? m_portManager->GetPort() : nullptr;
}

// ---- Connection ----

void CManager::OnConnected()
{
    // The pointer is still null while the constructor waits for CreatePortManager, and null again
    // while the destructor's reset deletes the port manager, so a report made from inside either
    // call ends here.
    if (!m_portManager)
        return;
    DropRetiredRunners();
    // Entries of a batch still running refer to the clients that are about to be replaced.
    DiscardRunner();
    m_state = StateIdle;
    const SInstrumentInfo& info = m_portManager->GetDeviceInfo();
    Ostrel::Product::SProductKey key;
    key.code = static_cast<uint32_t>(info.GetProductCode());
    key.osVersion = info.GetVersion();
    key.build = info.GetBuild();
    const int32_t transferVersion = info.GetProtocolVersion(ProtocolIdFileTransfer);
    // The key's field is unsigned, and -1 would become 4294967295; a version below 1 is therefore
    // stored as 0.
    key.fileTransferVersion = transferVersion > 0 ? static_cast<uint32_t>(transferVersion) : 0;
    key.variant = info.GetVariant();

    // Must succeed before the clients are created: CreateProtocolClients takes the converter from
    // the product set here, and RunPartitionChecks and CheckDependencies take their partition
    // rules from it.
    const int result = Ostrel::Product::CProductFactory::SetProduct(key);
    if (result != Ostrel::Product::CProductFactory::ProductOk)
    {
        wxString message;
        if (result == Ostrel::Product::CProductFactory::ProductNotSupported)
            message = "Connected product is not supported. Please check about box for supported products.";
        else if (result == Ostrel::Product::CProductFactory::VersionNotSupported)
            message = wxString::Format("The OS version of the connected %s is not supported.\n\nPlease check about box "
                                       "for supported OS versions.",
                                       info.GetProductText());
        else
            message = "Unable to connect product. Unknown error.";
        if (m_progress)
            m_progress->ShowError(message, "Product Not Supported");
        RefuseDevice();
        return;
    }
    Ostrel::Product::CProductFactory::GetProduct()->SetVariant(key.variant);
    if (!CreateProtocolClients())
    {
        RefuseDevice();
        return;
    }
    wxString status = wxString::Format("Connected to %s v%.02f", info.GetProductText(), info.GetVersion() / 100.0);
    // The version counts hundredths, and only odd versions show their build: 150 gives "v1.50",
    // while 151 with build 7 gives "v1.51 b7".
    if (info.GetVersion() % 2 != 0)
        status += wxString::Format(" b%d", static_cast<int>(info.GetBuild()));
    m_callback->SetStatusText(status, Ostrel::USBManager::ICallback::ConnectionLabel);
    m_callback->SetStatusText("Synchronizing...", Ostrel::USBManager::ICallback::StatusLine);
    Synchronize();
}

// A failed check does not end the walk: each unusable protocol adds its reason to `lines`, so that
// one OnProtocolError call carries them together. On false the clients that could be created still
// exist, which is why Shutdown tests each pointer.
bool CManager::CreateProtocolClients()
{
    const SInstrumentInfo& info = m_portManager->GetDeviceInfo();
    Ostrel::Port::CPortUSB* port = GetPort();
    wxString lines;
    bool isOk = true;
    if (HasProtocol(ProtocolFileTransfer))
    {
        const int version = info.GetProtocolVersion(ProtocolIdFileTransfer);
        if (!info.IsProtocolPresent(ProtocolIdFileTransfer))
        {
            isOk = false;
            lines += "FileTransfer protocol is not supported.\n";
        }
        else if (version < FileTransferMinVersion || version > FileTransferMaxVersion)
        {
            isOk = false;
            lines += wxString::Format("FileTransfer protocol v%d (or minimum V%d) is required, v%d was found.\n",
                                      FileTransferMaxVersion, FileTransferMinVersion, version);
            // Tells which side is too old: version 2 lies below the range, so the instrument is
            // behind; version 11 lies above it, so this program is.
            lines += version <= FileTransferMaxVersion ? "(Vokra instrument OS seems outdated)\n"
                                                       : "(Vokra Cabinet seems outdated)\n";
        }
        else
        {
            // The old client is deleted before its successor is created. With the assignment alone
            // both would exist on the port for a moment. The other clients below follow the same
            // order.
            m_fileManager.reset();
            m_fileManager = m_factory->CreateFileManager(port);
            if (!m_fileManager)
            {
                isOk = false;
                lines += "FileTransfer protocol is not supported.\n";
            }
            else
            {
                m_fileManager->SetConverter(Ostrel::Product::CProductFactory::GetProduct()->GetConverter());
                m_fileManager->SetOwner(this);
                m_fileManager->SetDataFolder(m_dataFolder);
                if (version != FileTransferMaxVersion)
                    m_fileManager->SetProtocolVersion(version);
                // ReleaseClients drops the notifier together with the file manager; from then on
                // ForwardTarget falls back to the silent listener.
                m_notifier = std::make_unique<CNotifier>(m_progress);
            }
        }
    }
    if (HasProtocol(ProtocolUI))
    {
        if (!IsProtocolUsable(info, ProtocolIdUI, UIVersion, "UI Protocol is not supported",
                              "UI protocol v%d is required, v%d was found.\n", lines))
            isOk = false;
        else
        {
            m_uiManager.reset();
            if (port)
                m_uiManager = m_factory->CreateUIManager(port);
            if (m_uiManager)
                m_uiManager->SetCallback(this);
        }
    }
    if (HasProtocol(ProtocolMIDIX))
    {
        if (!IsProtocolUsable(info, ProtocolIdMIDIX, MIDIXVersion, "MIDIX protocol is not supported.\n",
                              "MIDIX protocol v%d is required, v%d was found.\n", lines))
            isOk = false;
        else
        {
            m_midix.reset();
            m_midix = m_factory->CreateNoteEventClient(port, this);
        }
    }
    if (HasProtocol(ProtocolInstrCtrl))
    {
        if (!IsProtocolUsable(info, ProtocolIdInstrCtrl, InstrCtrlVersion, "Instrument Protocol is not supported",
                              "Instrument Protocol is not v%d, but v%d", lines))
            isOk = false;
        else
        {
            m_instrCtrl.reset();
            m_instrCtrl = m_factory->CreateStrokeClient(port, this);
        }
    }
    if (isOk)
        return true;
    const wxString text = wxString::Format("The connected %s (v%.2f) does not support required protocols:\n\n",
                                           info.GetProductText(), info.GetVersion() / 100.0) +
                          lines + "\n\nPlease visit " + MakerWebAddress + " for the latest software updates.";
    m_callback->OnProtocolError(text);
    return false;
}

// Queues the first batch of a connection. The partition list comes before the states and file
// lists, because OnPartitionListCompleted uses the pause between them to get listeners registered.
// The display's Begin and End enclose the rest, so End has to stay the last entry.
void CManager::Synchronize()
{
    auto list = std::make_unique<CRequestList>();
    if (HasProtocol(ProtocolUI))
    {
        list->Add(std::make_unique<CUIRequest>(m_uiManager.get(), CUIRequest::Info));
        list->Add(std::make_unique<CUIRequest>(m_uiManager.get(), CUIRequest::Begin));
        list->Add(std::make_unique<CUIRequest>(m_uiManager.get(), CUIRequest::Text, "Synchronizing..."));
    }
    if (HasProtocol(ProtocolFileTransfer))
    {
        list->Add(std::make_unique<CFTRequest>(m_fileManager.get(), CFTRequest::PartList,
                                               [](IFileManagerSession& session)
                                               { return session.GetPartitionList(); }));
        list->Add(InvalidateEnableRequest(m_fileManager.get(), true));
        list->Add(std::make_unique<CFTRequest>(m_fileManager.get(), CFTRequest::PartStates,
                                               [](IFileManagerSession& session)
                                               { return session.GetPartitionStatesAndFileLists(); }));
    }
    if (HasProtocol(ProtocolInstrCtrl))
        list->Add(std::make_unique<CReportSwitch>(m_instrCtrl.get(), true));
    if (HasProtocol(ProtocolMIDIX))
        list->Add(std::make_unique<CReportSwitch>(m_midix.get(), true));
    if (HasProtocol(ProtocolUI))
        list->Add(std::make_unique<CUIRequest>(m_uiManager.get(), CUIRequest::End));
    // Set before the batch starts, because OnInfoFinished and OnPartitionListCompleted ignore
    // replies in another state and the batch would then stop at its first entries.
    m_state = StateSynchronising;
    RunQueue(std::move(list));
}

// In multi mode the device is closed and the list offered, so that the user can choose another
// one. In the other modes there is no list, and the factory is told to pass over this port.
void CManager::RefuseDevice()
{
    if (!m_portManager)
        return;
    if (m_mode == ModeMulti)
    {
        m_portManager->CloseDevice();
        m_portManager->ShowDeviceList();
    }
    else
        m_factory->SkipDevice(GetPort());
}

void CManager::OnDisconnected()
{
    DropRetiredRunners();
    // Both values are read before the clean-up below resets them; the end of the method needs them
    // to decide which end the windows have to be told.
    const int stateBefore = m_state;
    const bool wasRunning = m_queueRunner != nullptr;
    // Requests of the batch that never ran: their files were not sent, and the lists hear it while
    // they still listen.
    if (m_queueRunner)
        m_queueRunner->ReportNotRun(*this,
                                    Ostrel::FileManager::GetDisconnectedText(Ostrel::FileManager::CommandDownload));
    m_state = StateIdle;
    ReleaseClients();
    m_failureRecorded = false;
    DiscardRunner();
    m_downloadedPartitions.clear();
    m_callback->SetStatusText("Not connected", Ostrel::USBManager::ICallback::ConnectionLabel);
    m_callback->OnDisconnected();
    // Read before Reset. RunQueue announces a batch to the windows only while no feature is
    // active, so only then is there an end to report to them.
    const bool wasFeatureActive = m_featureHandler->IsActive();
    m_featureHandler->Reset();
    // The windows were told that a batch started; they must learn that it ended, or they would wait
    // for an end that never comes (a disabled window, a window that never closes).
    if (stateBefore == StateShuttingDown)
        EndShutdown();
    else if (wasRunning && !wasFeatureActive)
    {
        if (!m_batchFailureText.empty())
            m_callback->SetStatusText(m_batchFailureText, Ostrel::USBManager::ICallback::StatusLine);
        // 1 means failed, as in the mapping of OnQueueFinished.
        m_callback->OnOperationFinished(1);
    }
}

// Reached when the shutdown batch ends, when the instrument goes away during it, or at once when
// no port is open. m_reconnect turns the shutdown into a search for the next instrument; it is
// cleared before the probe starts, so that it serves for one shutdown only.
void CManager::EndShutdown()
{
    if (m_mode == ModeMulti && m_reconnect)
    {
        m_reconnect = false;
        if (m_portManager)
            m_portManager->StartProbe();
    }
    else
        m_callback->OnShutdownComplete();
}

void CManager::ReleaseClients()
{
    // Pending invalidations belong to the connection that ends. If they stayed, RunPendingRequests
    // would build requests for a file manager that is gone.
    m_pendingInvalidations.clear();
    m_fileManager.reset();
    m_notifier.reset();
    m_uiManager.reset();
    m_instrCtrl.reset();
    m_midix.reset();
}

// 0 means that the shutdown is done or under way, not that it has finished: the end is reported by
// EndShutdown. With no open port that happens before this method returns, so a caller must be
// ready for OnShutdownComplete inside the call.
int CManager::Shutdown()
{
    Ostrel::Port::CPortUSB* port = GetPort();
    if (!port || !m_factory->IsPortOpen(port))
    {
        EndShutdown();
        return 0;
    }
    if (m_state != StateIdle)
    {
        Warn("There is an operation in progress. Please cancel this before quitting.", "Operation In Progress");
        return ShutdownRefused;
    }
    auto list = std::make_unique<CRequestList>();
    // The mask tells which protocols are wanted, the pointer whether a client was created. After a
    // refused connection the first can be true without the second.
    if (HasProtocol(ProtocolUI) && m_uiManager)
        list->Add(std::make_unique<CUIRequest>(m_uiManager.get(), CUIRequest::ShutdownNoAck));
    if (HasProtocol(ProtocolInstrCtrl) && m_instrCtrl)
        list->Add(std::make_unique<CReportSwitch>(m_instrCtrl.get(), false));
    if (HasProtocol(ProtocolMIDIX) && m_midix)
        list->Add(std::make_unique<CReportSwitch>(m_midix.get(), false));
    if (HasProtocol(ProtocolFileTransfer) && m_fileManager)
        list->Add(InvalidateEnableRequest(m_fileManager.get(), false));
    // This state makes both OnQueueFinished and OnDisconnected finish through EndShutdown,
    // whichever comes first.
    m_state = StateShuttingDown;
    RunQueue(std::move(list));
    return 0;
}

void CManager::SetStatusText(const wxString& text)
{
    m_callback->SetStatusText(text, Ostrel::USBManager::ICallback::StatusLine);
}

void CManager::ShowStatusText(const wxString& text)
{
    SetStatusText(text);
}

void CManager::ShowMessage(const wxString& message, const wxString& caption)
{
    Warn(message, caption);
}

// Without a dialogs object the warning takes the callback's error route, so it is shown in either
// case.
void CManager::Warn(const wxString& message, const wxString& caption)
{
    if (m_dialogs)
        m_dialogs->ShowWarning(message, caption);
    else
        m_callback->ShowError(message, caption);
}

int CManager::PrepareReconnect()
{
    // Set before the call, because Shutdown runs EndShutdown at once when the port is closed.
    // After a refusal it is cleared again, or a later ordinary shutdown in multi mode would start
    // a probe instead of reporting its end.
    m_reconnect = true;
    const int result = Shutdown();
    if (result != 0)
        m_reconnect = false;
    return result;
}

int CManager::GetFileTransferVersion()
{
    return m_portManager ? m_portManager->GetDeviceInfo().GetProtocolVersion(ProtocolIdFileTransfer) : 0;
}

wxString CManager::GetPartitionName(int partition) const
{
    return m_fileManager && IsValidPartition(partition) ? m_fileManager->GetPartitionConst(partition).GetName()
                                                        : wxString();
}

wxString CManager::GetSupportedProductsText(const std::vector<int>& leaveOut) const
{
    // Pixel widths below which a name gets one more tab, so that the columns line up.
    static constexpr int TabThresholds[] = {72, 48, 24};
    // Width of a character when no window can measure text.
    static constexpr int FallbackCharWidth = 7;
    wxString text = "Supported Products (and OS Versions):\n\nProduct\t\t\tMininum\tRecommended\n";
    for (const int32_t code : m_deviceFilter.GetProductCodes())
    {
        // Negative codes are left out as well, since the calls below take the code as an unsigned
        // number.
        if (std::find(leaveOut.begin(), leaveOut.end(), code) != leaveOut.end() || code < 0)
            continue;
        std::unique_ptr<Ostrel::Product::CProductBase> product =
            Ostrel::Product::CProductFactory::CreateForDisplay(static_cast<uint32_t>(code));
        uint32_t minimum = 0;
        uint32_t recommended = 0;
        if (!product ||
            !Ostrel::Product::CProductFactory::IsVersionRangeKnown(static_cast<uint32_t>(code), minimum, recommended))
            continue;
        const wxString name = product->GetName();
        const int width =
            m_dialogs ? m_dialogs->GetTextWidth(name) : static_cast<int>(name.length()) * FallbackCharWidth;
        // Two tabs are the minimum, and each threshold the width stays under adds one. Without a
        // window to measure text, a name of 5 characters counts as 35 pixels, which is under 72
        // and 48 and gives four tabs; one of 12 characters counts as 84 and keeps two.
        wxString tabs = "\t\t";
        for (const int threshold : TabThresholds)
            if (width < threshold)
                tabs += "\t";
        text += wxString::Format(" %s%s v%.2f\t v%.2f\n", name, tabs, minimum / 100.0, recommended / 100.0);
    }
    return text;
}

// Has no effect without a file manager, and the setting goes to the present one only. As each
// accepted connection creates a new file manager, it has to be made again after connecting; the
// same holds for SetSingleBank.
void CManager::SetMultiLocationPartition(int partition)
{
    if (m_fileManager)
        m_fileManager->SetFourLocationPartition(partition);
}

void CManager::SetSingleBank(int partition, bool isSingleBank)
{
    if (m_fileManager && IsValidPartition(partition))
        m_fileManager->SetBankRestricted(partition, isSingleBank);
}

bool CManager::IsValidPartition(int partition) const
{
    // Tests against the fixed maximum, not against the number of partitions the instrument listed,
    // so a valid index can still be one the instrument does not have.
    return partition >= 0 && partition < Ostrel::FileManager::MaxPartitionCount;
}

// ---- Request queue ----

void CManager::DiscardRunner()
{
    if (!m_queueRunner)
        return;
    m_queueRunner->Abandon();
    // This can be called from inside the runner's own call, for example through OnQueueFinished.
    // Deleting a runner that is still executing would destroy an object whose method has yet to
    // return, so it is parked until DropRetiredRunners finds it idle.
    if (m_queueRunner->IsExecuting())
        m_retiredRunners.push_back(std::move(m_queueRunner));
    // After the move above the pointer is already null; this deletes only a runner that was not
    // executing.
    m_queueRunner.reset();
}

void CManager::DropRetiredRunners()
{
    std::erase_if(m_retiredRunners, [](const std::unique_ptr<CQueueRunner>& runner) { return !runner->IsExecuting(); });
}

void CManager::StartRunner(std::unique_ptr<CRequestList> list)
{
    // Only installs the runner. The first entry waits for ContinueQueue, which lets RunQueue
    // announce the start before anything runs.
    m_queueRunner = std::make_unique<CQueueRunner>(std::move(list), this);
}

void CManager::ContinueQueue()
{
    // A reply can still arrive after its batch was discarded; it then has nothing to move on.
    if (m_queueRunner)
        m_queueRunner->RunNext();
}

// Replaces the batch that is there, if any, so callers start one only when idle or when the old
// one has no further use. They set m_state themselves beforehand. The failure records are cleared
// here, so that an error of the previous batch cannot be shown for this one.
void CManager::RunQueue(std::unique_ptr<CRequestList> list)
{
    m_batchFailureText.clear();
    DropRetiredRunners();
    m_failureRecorded = false;
    DiscardRunner();
    m_failure = {};
    StartRunner(std::move(list));
    // While a feature is active it hears of the batch instead of the windows, which FeatureStarted
    // has already told that an operation began. OnQueueFinished makes the same choice for the end.
    if (IFeatureObject* feature = m_featureHandler->GetActiveFeature())
        feature->OnResyncStarted();
    else
        m_callback->OnOperationStarted();
    ContinueQueue();
}

void CManager::NotePartition(const CQueueEntry& entry)
{
    const auto* transfer = dynamic_cast<const CFTRequest*>(&entry);
    // Other kinds of entries leave no trace. Partitions are noted when a request is submitted,
    // each one once, and OnQueueFinished drops them unless the whole batch succeeded.
    if (!transfer || !transfer->HasDownloaded())
        return;
    const int partition = transfer->GetPartition();
    if (std::find(m_downloadedPartitions.begin(), m_downloadedPartitions.end(), partition) ==
        m_downloadedPartitions.end())
        m_downloadedPartitions.push_back(partition);
}

// An immediate entry runs inside this call, outside the queue and without changing m_state, and
// its result is returned. Otherwise the entry becomes a batch of its own, between Begin and End
// when the display is in use, and 0 only means that it was queued: failures come through
// OnEntryFailed and OnQueueFinished.
int CManager::SubmitRequest(std::unique_ptr<CQueueEntry> entry, bool isImmediate)
{
    DropRetiredRunners();
    if (isImmediate)
    {
        NotePartition(*entry);
        const int executed = entry->Execute();
        const auto* transfer = dynamic_cast<const CFTRequest*>(entry.get());
        const int result = transfer ? transfer->GetResult() : executed;
        if (executed != 0)
            m_lastError = entry->GetMessage().empty() ? entry->GetStatusText() : entry->GetMessage();
        // The request's own result is preferred as the more exact one: executed 1 with result 4
        // returns 4. If the start failed but the result is still 0, executed is returned, so that
        // a failure does not look like success.
        return executed != 0 && result == 0 ? executed : result;
    }
    auto list = std::make_unique<CRequestList>();
    const bool hasDisplay = HasProtocol(ProtocolUI);
    if (hasDisplay)
        list->Add(std::make_unique<CUIRequest>(m_uiManager.get(), CUIRequest::Begin));
    NotePartition(*entry);
    list->Add(std::move(entry));
    if (hasDisplay)
        list->Add(std::make_unique<CUIRequest>(m_uiManager.get(), CUIRequest::End));
    m_state = StateRequests;
    RunQueue(std::move(list));
    return 0;
}

// Returns true when a follow-up batch was started; OnQueueFinished then leaves the end of the
// operation to that batch. Single files share one request, whole partitions get one each: {2,0,5},
// {2,0,6} and {3,-2,-1} become a file request with two locations and a partition request for 3.
bool CManager::RunPendingRequests()
{
    if (m_pendingInvalidations.empty())
        return false;
    auto list = std::make_unique<CRequestList>();
    CFileLocations files;
    for (const SFileLocation& location : m_pendingInvalidations)
        if (!IsWholePartition(location))
            files.push_back(location);
    if (!files.empty())
        list->Add(InvalidateFileRequest(m_fileManager.get(), files));
    for (const SFileLocation& location : m_pendingInvalidations)
        if (IsWholePartition(location))
            list->Add(InvalidatePartitionRequest(m_fileManager.get(), location.m_partition));
    // Emptied before the batch runs, so that invalidations arriving during it are collected for
    // the next round and not lost.
    m_pendingInvalidations.clear();
    m_state = StateRequests;
    m_failureRecorded = false;
    DiscardRunner();
    m_failure = {};
    // Goes past RunQueue on purpose of its reports: no second OnOperationStarted is sent, and the
    // windows see the follow-up as part of the operation they already know.
    StartRunner(std::move(list));
    ContinueQueue();
    return true;
}

void CManager::OnEntryFailed(int, const wxString& status, const wxString& title, const wxString& message)
{
    // Keeps the first failure of a batch for the message box of OnQueueFinished. Later ones still
    // reach the status line and the features.
    if (!m_failureRecorded)
    {
        m_failure = {status, title, message};
        m_failureRecorded = true;
    }
    m_callback->SetStatusText(status, Ostrel::USBManager::ICallback::StatusLine);
    m_featureHandler->ForwardError(status, title, message);
}

void CManager::OnQueueFinished(int result)
{
    m_failureRecorded = false;
    DiscardRunner();
    // The two scales differ in order: cancelled is 1 in the queue and 2 for the callback, failed
    // is 2 in the queue and 1 for the callback.
    const int mapped = result == QueueSucceeded ? 0 : result == QueueCancelled ? 2 : 1;
    if (result == QueueFailed)
    {
        wxString message = m_failure.m_message;
        wxString title = m_failure.m_title;
        // Both are empty when no entry failed to start but a running command failed, which marks
        // the batch through SetFailed. The text then comes from the file manager.
        if (message.empty() && title.empty())
        {
            message = m_fileManager ? m_fileManager->GetLastError() : wxString();
            title = "Operation Failed";
        }
        m_callback->ShowError(message, title);
    }
    switch (m_state)
    {
    case StateSynchronising:
        m_state = StateIdle;
        // The features are created before the windows hear of the connection, so they exist when
        // OnConnected is handled. Both calls are made after a failed synchronisation too; `mapped`
        // carries the outcome.
        m_featureHandler->CreateAll(*this);
        m_callback->OnConnected(mapped);
        break;
    case StateRequests:
        m_state = StateIdle;
        break;
    case StateShuttingDown:
        // Idle before EndShutdown, as that may start the search for another instrument. The return
        // skips the dependency check and the end of operation, because EndShutdown reports the end
        // of a shutdown.
        m_state = StateIdle;
        EndShutdown();
        return;
    default:
        break;
    }
    // Runs before RunPendingRequests, so that the invalidations CheckDependencies adds go out in
    // the follow-up batch right away.
    if (result == QueueSucceeded)
    {
        const std::vector<int> downloaded = m_downloadedPartitions;
        for (const int partition : downloaded)
            CheckDependencies(partition);
    }
    m_downloadedPartitions.clear();
    if (RunPendingRequests())
        return;
    // A callback above, such as OnConnected, may have submitted a new request. That batch will
    // report its own end, so none is sent here.
    if (m_state != StateIdle)
        return;
    if (IFeatureObject* feature = m_featureHandler->GetActiveFeature())
        feature->OnUSBManagerReady();
    else
        m_callback->OnOperationFinished(mapped);
}

void CManager::AddPendingInvalidation(const SFileLocation& location)
{
    // A pending whole partition covers its files: with {3,-2,-1} waiting, {3,0,17} is not added.
    // In the reverse order both stay, and both are sent.
    const SFileLocation whole{location.m_partition, WholePartitionBank, -1};
    for (const SFileLocation& pending : m_pendingInvalidations)
        if (pending == location || pending == whole)
            return;
    m_pendingInvalidations.push_back(location);
}

void CManager::InvalidateFile(const SFileLocation& location)
{
    // A new batch would replace the running one, so it is started only when idle. At other times
    // the location waits until OnQueueFinished calls RunPendingRequests.
    if (m_state == StateIdle)
        // A refused request reports through the queue's own failure path.
        static_cast<void>(SubmitRequest(InvalidateFileRequest(m_fileManager.get(), CFileLocations{location}), false));
    else
        AddPendingInvalidation(location);
}

void CManager::InvalidatePartition(int partition)
{
    if (m_state == StateIdle)
        static_cast<void>(SubmitRequest(InvalidatePartitionRequest(m_fileManager.get(), partition), false)); // as above
    else
        AddPendingInvalidation({partition, WholePartitionBank, -1});
}

void CManager::OnPartitionListCompleted()
{
    if (m_state != StateSynchronising || !m_queueRunner)
        return;
    // The windows come first, because this call is their chance to register listeners;
    // ListenWithoutWindows then counts what they registered and steps in only when there are none.
    m_callback->OnPartitionListReady();
    ListenWithoutWindows();
    ContinueQueue();
}

void CManager::ListenWithoutWindows()
{
    // The file manager reports only to a registered listener; when no window registered (no
    // librarian page), the manager registers itself for every partition, or the synchronisation
    // and every later request would wait for a "Ready" that never reaches it.
    if (!m_fileManager || !m_notifier)
        return;
    // The count is bounded to 0 up to the maximum before it serves as a loop limit for partition
    // indices.
    const int count = std::clamp(m_fileManager->GetPartitionCount(), 0, Ostrel::FileManager::MaxPartitionCount);
    // A single listener on one partition is enough to leave the registration to the windows.
    for (int partition = 0; partition < count; ++partition)
        if (m_notifier->GetListenerCount(partition) > 0)
            return;
    for (int partition = 0; partition < count; ++partition)
        m_fileManager->AddCallback(partition, this);
}

void CManager::OnInfoFinished(int)
{
    // Stricter than the Begin and End replies, because only Synchronize queues an Info request.
    if (m_state == StateSynchronising && HasProtocol(ProtocolUI) && m_queueRunner)
        ContinueQueue();
}

void CManager::OnBeginFinished(int)
{
    if (HasProtocol(ProtocolUI) && m_queueRunner)
        ContinueQueue();
}

void CManager::OnEndFinished(int)
{
    if (HasProtocol(ProtocolUI) && m_queueRunner)
        ContinueQueue();
}

void CManager::OnUpstreamEnable(int result)
{
    // A failed switch is shown on the status line but does not mark the batch as failed; it goes
    // on with the next entry. OnStrokePlayedEnable does the same.
    if (result != 0)
        m_callback->SetStatusText("Failed to enable MIDIX", Ostrel::USBManager::ICallback::StatusLine);
    ContinueQueue();
}

void CManager::OnNoteEvent(Ostrel::Protocol::MIDIX::CMIDIXEvent& event)
{
    if (HasProtocol(ProtocolMIDIX))
        m_callback->OnInstrumentEvent(event);
}

void CManager::OnStrokePlayedEnable(int code, const wxString& text)
{
    if (code != 0)
        m_callback->SetStatusText(text, Ostrel::USBManager::ICallback::StatusLine);
    ContinueQueue();
}

void CManager::OnStrokeEvent(Ostrel::Protocol::InstrCtrl::CStrokeEvent& event)
{
    if (HasProtocol(ProtocolInstrCtrl))
        m_callback->OnInstrumentEvent(event);
}

// ---- File manager notifications ----

Ostrel::FileManager::ICallback& CManager::ForwardTarget()
{
    // An active feature takes precedence over the notifier, so the windows' listeners do not hear
    // from the file manager while it works, except for partition and file changes, which have
    // their own route.
    if (IFeatureObject* feature = m_featureHandler->GetActiveFeature())
        return *feature;
    if (m_notifier)
        return *m_notifier;
    return CDummyNotifier::Instance();
}

void CManager::OnStateAll(int activePartition, int state, int otherState, const wxString& text)
{
    if (m_queueRunner && state == Ostrel::FileManager::StateDisconnected)
        m_queueRunner->SetFailed();
    // Ready ends the running command, not the batch. The notification is therefore appended to the
    // batch behind the entries still waiting, and listeners do not see Ready while more work is to
    // come; ContinueQueue then starts the next entry. The target is chosen now, not when the
    // notification is delivered.
    if (m_queueRunner && state == Ostrel::FileManager::StateReady)
    {
        m_queueRunner->Append(
            std::make_unique<CFTNotifyState>(&ForwardTarget(), activePartition, state, otherState, text));
        ContinueQueue();
        return;
    }
    // A feature receives the plain OnState, without the second state that the other listeners get.
    if (IFeatureObject* feature = m_featureHandler->GetActiveFeature())
        feature->OnState(activePartition, state, text);
    else
        ForwardTarget().OnStateAll(activePartition, state, otherState, text);
}

void CManager::OnState(int partition, int state, const wxString& text)
{
    OnStateAll(partition, state, state, text);
}

void CManager::OnCommandText(int partition, int command, const wxString& text)
{
    if (HasProtocol(ProtocolUI) && m_uiManager)
    {
        m_uiManager->ResetProgress();
        m_uiManager->Text(GetDisplayText(command));
    }
    ForwardTarget().OnCommandText(partition, command, text);
}

bool CManager::OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress)
{
    // The cast cuts off the fraction: 99.9 is shown as 99, so 100 appears only when it is reached.
    if (HasProtocol(ProtocolUI) && m_uiManager && ShowsProgressOnDisplay(command))
        m_uiManager->Progress(static_cast<int>(progress.m_overallPercent));
    return ForwardTarget().OnProgress(partition, command, progress);
}

void CManager::OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result)
{
    // Cancelled is tested first, so that it is not taken for a failure by the general test for
    // non-zero results. Only the outcome is marked here; the batch moves on when OnStateAll
    // receives Ready. The message is kept for OnDisconnected, in case the batch does not reach its
    // end.
    if (m_queueRunner && result.m_result == Ostrel::FileManager::SCommandResult::OutcomeCancelled)
        m_queueRunner->SetCancelled();
    else if (m_queueRunner && result.m_result != 0)
    {
        m_queueRunner->SetFailed();
        m_batchFailureText = result.m_message;
    }
    ForwardTarget().OnCommandCompleted(result);
}

void CManager::OnPartitionChanged(int partition, int result,
                                  const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                                  const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                                  bool local)
{
    if (result != 0 && m_queueRunner)
        m_queueRunner->SetFailed();
    const wxString name =
        Ostrel::Protocol::FileTransfer::FromWindows1252(record.m_info.m_name, sizeof(record.m_info.m_name));
    int table = 0;
    if (!local && m_sniffedNames && m_sniffedNames->GetTable(name, table))
        for (const auto& [key, file] : files)
            m_sniffedNames->Add(table, file->GetName());
    // The checks may clear the record's dependency flag, and the parameter is const, so they work
    // on a copy. Listeners receive that copy and see the same flag as the cache.
    Ostrel::Protocol::FileTransfer::SPartitionRecord copy = record;
    if (!local)
        RunPartitionChecks(partition, copy);
    // Does not use ForwardTarget: changed partition contents go to the notifier even while a
    // feature is active.
    Ostrel::FileManager::ICallback& target =
        m_notifier ? static_cast<Ostrel::FileManager::ICallback&>(*m_notifier) : CDummyNotifier::Instance();
    target.OnPartitionChanged(partition, result, copy, files, reason, local);
}

void CManager::RunPartitionChecks(int partition, Ostrel::Protocol::FileTransfer::SPartitionRecord& record)
{
    if (!m_fileManager || !IsValidPartition(partition))
        return;
    Ostrel::FileManager::SPartitionCache& cache = m_fileManager->GetPartition(partition);
    Ostrel::Product::SPartition* rules = Ostrel::Product::CProductFactory::GetProduct()->GetPartition(cache.GetName());
    int checkResult = 0;
    if (!rules->m_checks.Run(cache))
    {
        // 0 is passed, 2 a failed file version check, 1 another failed check. Only 2 clears the
        // dependency flag, both in the cache, where it makes CheckDependencies skip the partition,
        // and in the record on its way to the listeners.
        checkResult = rules->m_checks.GetKind() == Ostrel::Product::CCheck::KindFileVersion ? 2 : 1;
        if (checkResult == 2)
        {
            Ostrel::Protocol::FileTransfer::SPartitionRecord cached = cache.GetRecord();
            cached.m_info.m_dependencyLists = false;
            cache.SetRecord(cached);
            record.m_info.m_dependencyLists = false;
        }
    }
    // Called after a passed check too, with 0, so the receiver has to look at the result before it
    // shows a warning.
    m_callback->OnCheckWarning(partition, checkResult, rules->m_checks.GetMessage());
}

void CManager::OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item)
{
    if (m_notifier)
        m_notifier->OnFileChanged(partition, item);
}

// After a download into a sound partition, looks through the other partitions for programs with a
// dependency that cannot be found, and adds them to the pending invalidations. Nothing is sent
// from here. A download into a partition of another kind ends at the second test.
void CManager::CheckDependencies(int partition)
{
    if (!m_fileManager || !m_notifier || !IsValidPartition(partition))
        return;
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    if (!product->GetPartition(m_fileManager->GetPartitionConst(partition).GetName())->m_soundPartition)
        return;
    const int count = std::clamp(m_fileManager->GetPartitionCount(), 0, Ostrel::FileManager::MaxPartitionCount);
    for (int index = 0; index < count; ++index)
    {
        const Ostrel::FileManager::SPartitionCache& cache = m_fileManager->GetPartitionConst(index);
        // Skips partitions without a listener, sound partitions themselves, and those whose record
        // says that there are no dependency lists, which includes the ones RunPartitionChecks has
        // marked.
        if (m_notifier->GetListenerCount(index) == 0 || product->GetPartition(cache.GetName())->m_soundPartition ||
            !cache.GetRecord().m_info.m_dependencyLists)
            continue;
        for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        {
            const Ostrel::Protocol::FileTransfer::CFile& program = *it->second;
            bool isMissing = false;
            for (const auto& dependency : program.GetDependencies())
            {
                // A dependency into a partition the instrument does not list ends the walk.
                if (dependency.m_partition >= static_cast<uint32_t>(count))
                    break;
                if (dependency.m_kind == Ostrel::Protocol::FileTransfer::SDependency::KindNone)
                    continue;
                Ostrel::Protocol::FileTransfer::CFile* sound = nullptr;
                // FindFileByName answers 0 when the file exists. A dependency that is neither
                // KindNone nor KindFile is not looked up and counts as missing.
                const bool isFound = dependency.m_kind == Ostrel::Protocol::FileTransfer::SDependency::KindFile &&
                                     m_fileManager->GetPartitionConst(static_cast<int>(dependency.m_partition))
                                             .FindFileByName(Ostrel::Protocol::FileTransfer::FromWindows1252(
                                                                 dependency.m_name, sizeof(dependency.m_name)),
                                                             sound) == 0;
                if (!isFound)
                    isMissing = true;
            }
            // Several downloaded partitions lead to the same walk and can find the same program
            // again; AddPendingInvalidation keeps it only once.
            if (isMissing)
                AddPendingInvalidation({program.GetPartition(), program.GetBank(), program.GetLocation()});
        }
    }
}

// ---- Feature handler reports ----

void CManager::FeatureStarted(int)
{
    // Gives the windows the start that RunQueue withholds while a feature is active; FeatureEnded
    // sends the matching end.
    m_callback->OnOperationStarted();
    ForwardTarget().OnState(Ostrel::FileManager::PartitionAllListeners, Ostrel::FileManager::StateBusy,
                            "Feature starting...");
}

void CManager::FeatureEnded(int)
{
    Ostrel::Port::CPortUSB* port = GetPort();
    // With the port closed, Ready would be untrue. OnDisconnected informs the windows of that case
    // through its own callback.
    if (!port || !m_factory->IsPortOpen(port))
        return;
    ForwardTarget().OnState(Ostrel::FileManager::PartitionAllListeners, Ostrel::FileManager::StateReady,
                            "Feature ready");
    m_callback->OnOperationFinished(0);
}

void CManager::ShowFeatureMessage(const wxString& message, const wxString& caption)
{
    if (m_progress)
        m_progress->ShowError(message, caption);
}

void CManager::EnableCancel(bool isEnabled)
{
    if (m_progress)
        m_progress->EnableCancel(isEnabled);
}

void CManager::FilesChanged(const CFileLocations& locations)
{
    if (m_progress)
        m_progress->OnFilesChanged(locations);
}

bool CManager::Progress(const Ostrel::FileManager::SProgressInfo& progress)
{
    // Without a listener nobody can ask to cancel, so the operation goes on.
    if (!m_progress)
        return false;
    // The values must follow the field order of SProgress: percent, rate, validity, seconds.
    // Percent and rate are both numbers of the same type, so the compiler would accept them
    // swapped.
    SProgress record{progress.m_overallPercent, progress.m_rateKBps, progress.m_isEstimateValid,
                     progress.m_remainingSeconds};
    return m_progress->Update(record);
}
} // namespace Ostrel::USBManager
