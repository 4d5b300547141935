/*
 * Lets a test run the real instrument manager without an instrument or a window. The manager asks
 * the factory for its parts, and the factory hands over ownership while keeping raw pointers
 * through which the test reaches them. Requests are noted as text with a prefix for the part, and
 * the file manager and display look the same text up in a table for their result. Completions do
 * not arrive by themselves: a test sends them through the stored owner or callback pointers. The
 * log is held by reference, so it has to outlive all of these objects.
 */
#pragma once

// Stand-ins for what the instrument manager drives: a port manager with a chosen protocol table, a
// file manager that records each request and answers with chosen results, the display and event
// clients, and the windows. Every call lands in one shared log, so a test reads the order of events.

#include "FileManager/CommandResult.h"
#include "FileManager/SPartitionCache.h"
#include "Port/PortUSB.h"
#include "UIManager/UIManager.h"
#include "USB/CDeviceFilter.h"
#include "USBManager/ClientFactory.h"
#include "USBManager/DeviceInfo.h"
#include "USBManager/FeatureObject.h"
#include "USBManager/ICallback.h"
#include "USBManager/IDialogs.h"
#include "USBManager/IProgress.h"
#include "USBManager/Manager.h"
#include "USBManager/PortManagerBase.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/string.h>

using Log = std::vector<std::string>;

// Converts to UTF-8, so text outside ASCII compares the same whatever the locale of the machine.
inline std::string Str(const wxString& text)
{
    return text.utf8_string();
}

// Requests to the port are only noted and no connection follows from them. The port object is a
// member, so the pointer given out is good as long as this object lives.
class CFakePortManager : public Ostrel::USBManager::CPortManagerBase
{
  public:
    explicit CFakePortManager(Log& log) : m_log(log) {}
    Ostrel::Port::CPortUSB* GetPort() override { return &m_port; }
    const Ostrel::USBManager::SInstrumentInfo& GetDeviceInfo() const override { return m_info; }
    void ShowDeviceList() override { m_log.push_back("port: show device list"); }
    void StartProbe() override { m_log.push_back("port: start probe"); }
    void CloseDevice() override { m_log.push_back("port: close device"); }

    Log& m_log;
    Ostrel::Port::CPortUSB m_port;
    Ostrel::USBManager::SInstrumentInfo m_info;
};

// Commands return at once with the result chosen for them, and nothing is transferred. A test that
// needs the later notifications sends them to the stored owner, often from the request hook.
class CFakeFileManager : public Ostrel::USBManager::IFileManagerSession
{
  public:
    using CFileLocations = Ostrel::FileManager::CFileLocations;
    using SFileLocation = Ostrel::FileManager::SFileLocation;

    explicit CFakeFileManager(Log& log) : m_log(log) {}
    // Leaves a mark in the log, so a test can tell at which point the manager dropped the session.
    // The log must still exist at that moment.
    ~CFakeFileManager() override { m_log.push_back("fm: deleted"); }

    // The result a request answers (0 when not set).
    int Answer(const std::string& request)
    {
        // The request is noted before the hook runs, so whatever the hook causes comes after it in
        // the log. The lookup uses the exact text without the "fm: " prefix.
        m_log.push_back("fm: " + request);
        auto it = m_results.find(request);
        // The result is copied out before the hook is called. A hook may therefore change the
        // table or send further requests, and this request still returns the value that was set
        // when it arrived.
        const int result = it == m_results.end() ? 0 : it->second;
        if (m_onRequest)
            m_onRequest(request);
        return result;
    }

    void SetConverter(const Ostrel::FileStream::IConvert*) override {}
    void SetOwner(Ostrel::FileManager::IFileManagerOwner* owner) override { m_owner = owner; }
    void SetProtocolVersion(int version) override { m_protocolVersion = version; }
    int GetPartitionList() override { return Answer("GetPartitionList"); }
    int InvalidatePartition(int partition) override
    {
        // The index is part of the text, so a test can give partition 4 a result of its own under
        // "InvalidatePartition 4" while the others still answer 0.
        return Answer("InvalidatePartition " + std::to_string(partition));
    }
    int InvalidateFile(const CFileLocations& locations) override
    {
        // Each location is added as partition, bank and location: partition 2, bank 0, location 3
        // gives "InvalidateFile 2:0:3". An empty list leaves the bare word.
        std::string text = "InvalidateFile";
        for (const auto& l : locations)
            text += " " + std::to_string(l.m_partition) + ":" + std::to_string(l.m_bank) + ":" +
                    std::to_string(l.m_location);
        return Answer(text);
    }
    int EnableInvalidate() override { return Answer("EnableInvalidate"); }
    int DisableInvalidate() override { return Answer("DisableInvalidate"); }
    void SetFourLocationPartition(int) override {}
    void SetBankRestricted(int, bool) override {}

    int AddCallback(int partition, Ostrel::FileManager::ICallback*) override
    {
        return Answer("AddCallback " + std::to_string(partition));
    }
    int DownloadIfChanged(int partition, const wxArrayString& paths) override
    {
        // The second number is how many paths were passed, not which ones: two files for partition
        // 2 read "DownloadIfChanged 2 2".
        return Answer("DownloadIfChanged " + std::to_string(partition) + " " + std::to_string(paths.size()));
    }
    int Download(const SFileLocation& d, const wxArrayString& paths, int mode) override
    {
        // One file for bank 1 of partition 2 with mode 0 reads "Download 2:1 1 mode 0". The
        // target's location within the bank is left out, so a test cannot tell two locations apart
        // by this text.
        return Answer("Download " + std::to_string(d.m_partition) + ":" + std::to_string(d.m_bank) + " " +
                      std::to_string(paths.size()) + " mode " + std::to_string(mode));
    }
    // The folder is part of the text and so of the key: a result for an upload has to be set under
    // the word and the exact folder.
    int Upload(const CFileLocations&, bool, const wxString& folder) override { return Answer("Upload " + Str(folder)); }
    int UploadStream(const SFileLocation&, Ostrel::FileStream::CVokraFileOutputStream*) override
    {
        return Answer("UploadStream");
    }
    // From here on many requests are noted by their name alone. One entry in the result table then
    // covers a command whatever files it is given, and the log does not show which files they
    // were.
    int Delete(const CFileLocations&) override { return Answer("Delete"); }
    int Swap(const CFileLocations&, const CFileLocations&) override { return Answer("Swap"); }
    int Move(const CFileLocations&, const CFileLocations&) override { return Answer("Move"); }
    int Copy(const CFileLocations&, const CFileLocations&) override { return Answer("Copy"); }
    int Rename(const CFileLocations&, const wxArrayString&) override { return Answer("Rename"); }
    int RenameV4(const CFileLocations&, const wxArrayString&, const std::vector<int>&) override
    {
        return Answer("RenameV4");
    }
    int Convert(const CFileLocations&) override { return Answer("Convert"); }
    int Erase(int) override { return Answer("Erase"); }
    int Format(int) override { return Answer("Format"); }
    int GetDependency(const CFileLocations&) override { return Answer("GetDependency"); }
    int SetDependency(const SFileLocation&, const std::vector<Ostrel::Protocol::FileTransfer::SDependency>&) override
    {
        return Answer("SetDependency");
    }
    int GetPartitionStateAndFileList(int partition) override
    {
        return Answer("GetPartitionStateAndFileList " + std::to_string(partition));
    }
    // Takes the text from the real function, so messages that a test compares contain the wording
    // the user would read for that code.
    wxString GetResultText(int code) const override { return Ostrel::FileManager::GetCommandResultText(code); }
    int SetFocus(const SFileLocation&) override { return Answer("SetFocus"); }
    int GetFocus(int) override { return Answer("GetFocus"); }
    int SetCategory(const CFileLocations&, const std::vector<int>&) override { return Answer("SetCategory"); }
    wxString GetLastError() const override { return m_lastError; }
    // Readiness is fixed, so a test cannot use this fake for the case of a file manager that is
    // not ready yet.
    bool IsReady() const override { return true; }
    int GetPartitionCount() const override { return m_partitionCount; }
    wxString GetSubFolderName(int, int) const override { return "sub"; }
    wxString GetDataFolder() const override { return m_dataFolder; }
    void SetDataFolder(const wxString& folder) override { m_dataFolder = folder; }
    // The checked access throws for an index outside 0 to 31, so a wrong partition number fails
    // the test at once instead of reading past the array.
    Ostrel::FileManager::SPartitionCache& GetPartition(int partition) override { return m_caches.at(partition); }
    const Ostrel::FileManager::SPartitionCache& GetPartitionConst(int partition) const override
    {
        return m_caches.at(partition);
    }
    int GetPartitionStatesAndFileLists() override { return Answer("GetPartitionStatesAndFileLists"); }
    bool IsCommandSupported(int) const override { return true; }
    bool IsQueueOpen() const override { return m_isQueueOpen; }
    // The assignment both opens the queue and supplies the return value.
    bool BeginQueue() override { return m_isQueueOpen = true; }
    // Turns a result code into a yes or no: the default 0 gives true, and any other code set for
    // "CommitQueue" gives false.
    bool CommitQueue() override { return Answer("CommitQueue") == 0; }
    bool CancelQueue() override { return true; }

    // Names a partition of the cache as the instrument's partition list would.
    void NamePartition(int partition, const char* name)
    {
        // Only the index and the name are filled in. A test that depends on banks has to build its
        // own record with the bank count and the bank names.
        Ostrel::Protocol::FileTransfer::SPartitionRecord record;
        record.m_index = partition;
        Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_name, name);
        m_caches.at(partition).SetRecord(record);
    }

    Log& m_log;
    // Keys are the request texts without the "fm: " prefix, arguments included. A key that differs
    // in any character is not found, and the request answers 0.
    std::map<std::string, int> m_results;
    // Called after each request is noted: a test answers from here as the file manager would.
    std::function<void(const std::string&)> m_onRequest;
    // Set by whoever takes the session into use, and the way for a test to report events back as
    // the file manager would.
    Ostrel::FileManager::IFileManagerOwner* m_owner = nullptr;
    int m_protocolVersion = 10;
    // Starts at 0. A test that wants listeners registered for its partitions has to raise it
    // before the partition list is announced.
    int m_partitionCount = 0;
    bool m_isQueueOpen = false;
    wxString m_lastError;
    wxString m_dataFolder;
    std::array<Ostrel::FileManager::SPartitionCache, 32> m_caches;
};

class CFakeUI : public Ostrel::UIManager::IUIManager
{
  public:
    explicit CFakeUI(Log& log) : m_log(log) {}
    int Info() override { return Answer("Info"); }
    int Begin() override { return Answer("Begin"); }
    int End() override { return Answer("End"); }
    int Text(const wxString& text) override { return Answer("Text " + Str(text)); }
    // The value is part of the key, so a failure can be set for a single step, for example under
    // "Progress 50".
    int Progress(int value) override { return Answer("Progress " + std::to_string(value)); }
    int Shutdown() override { return Answer("Shutdown"); }
    void SetCallback(Ostrel::UIManager::ICallback* callback) override { m_callback = callback; }
    // Has no result to give, so it is noted directly and does not go through the table.
    void ResetProgress() override { m_log.push_back("ui: ResetProgress"); }

    int Answer(const std::string& request)
    {
        // The table is searched without the "ui: " prefix, which exists only in the log.
        m_log.push_back("ui: " + request);
        auto it = m_results.find(request);
        return it == m_results.end() ? 0 : it->second;
    }

    Log& m_log;
    std::map<std::string, int> m_results;
    Ostrel::UIManager::ICallback* m_callback = nullptr;
};

class CFakeNoteEvents : public Ostrel::USBManager::INoteEventClient
{
  public:
    explicit CFakeNoteEvents(Log& log) : m_log(log) {}
    // Switching on and off gives two different entries, so a test can check at which point of a
    // connection or an operation each happens.
    void UpstreamEnable(bool on) override { m_log.push_back(on ? "midix: on" : "midix: off"); }
    Log& m_log;
};

class CFakeStrokes : public Ostrel::USBManager::IStrokeClient
{
  public:
    explicit CFakeStrokes(Log& log) : m_log(log) {}
    void StrokePlayedEnable(bool on) override { m_log.push_back(on ? "instr: on" : "instr: off"); }
    Log& m_log;
};

// Each creating method gives the new object to the caller and keeps a plain pointer to it. That
// pointer is for use only while the manager still holds the object, and a later creation replaces
// it.
class CFakeFactory : public Ostrel::USBManager::IClientFactory
{
  public:
    explicit CFakeFactory(Log& log) : m_log(log) {}

    std::unique_ptr<Ostrel::USBManager::CPortManagerBase>
    CreatePortManager(Ostrel::USBManager::IPortManager*, const Ostrel::USB::CDeviceFilter&, float, float, int) override
    {
        // The filter, the version bounds and the remaining arguments have no effect here, so a
        // test cannot learn from this fake which devices would be accepted.
        auto portManager = std::make_unique<CFakePortManager>(m_log);
        m_portManager = portManager.get();
        return portManager;
    }
    std::unique_ptr<Ostrel::USBManager::IFileManagerSession> CreateFileManager(Ostrel::Port::CPortUSB*) override
    {
        auto fm = std::make_unique<CFakeFileManager>(m_log);
        m_fileManager = fm.get();
        // The preparation runs before the caller receives the object. Results, partition names and
        // the partition count are thus in place for the first request, which may follow directly
        // on the creation.
        if (m_prepareFileManager)
            m_prepareFileManager(*fm);
        return fm;
    }
    std::unique_ptr<Ostrel::UIManager::IUIManager> CreateUIManager(Ostrel::Port::CPortUSB*) override
    {
        auto ui = std::make_unique<CFakeUI>(m_log);
        m_ui = ui.get();
        return ui;
    }
    std::unique_ptr<Ostrel::USBManager::INoteEventClient>
    CreateNoteEventClient(Ostrel::Port::CPortUSB*, Ostrel::Protocol::MIDIX::IMIDIX*) override
    {
        return std::make_unique<CFakeNoteEvents>(m_log);
    }
    std::unique_ptr<Ostrel::USBManager::IStrokeClient>
    CreateStrokeClient(Ostrel::Port::CPortUSB*, Ostrel::Protocol::InstrCtrl::IInstrCtrl*) override
    {
        return std::make_unique<CFakeStrokes>(m_log);
    }
    std::unique_ptr<Ostrel::USBManager::IFeatureObject> CreateFeature(int bit, Ostrel::FileManager::ICommandEx&,
                                                                      Ostrel::Feature::IFeature& handler,
                                                                      const Ostrel::USBManager::SBackupInfo*) override
    {
        // The request is noted even when no feature is made, so a test can check which bits were
        // asked for without supplying any feature. Without a maker the answer is a null pointer.
        m_log.push_back("feature: create " + std::to_string(bit));
        return m_makeFeature ? m_makeFeature(bit, handler) : nullptr;
    }
    // Answers from a flag that the test controls, since the port of the fake port manager is not
    // opened by anything here.
    bool IsPortOpen(Ostrel::Port::CPortUSB*) override { return m_isPortOpen; }
    void SkipDevice(Ostrel::Port::CPortUSB*) override { m_log.push_back("port: skip device"); }

    Log& m_log;
    bool m_isPortOpen = true;
    CFakePortManager* m_portManager = nullptr;
    CFakeFileManager* m_fileManager = nullptr;
    CFakeUI* m_ui = nullptr;
    std::function<void(CFakeFileManager&)> m_prepareFileManager;
    std::function<std::unique_ptr<Ostrel::USBManager::IFeatureObject>(int, Ostrel::Feature::IFeature&)> m_makeFeature;
};

// The windows: the main window's two listener roles and its dialogs.
class CFakeWindow : public Ostrel::USBManager::ICallback,
                    public Ostrel::USBManager::IProgress,
                    public Ostrel::USBManager::IDialogs
{
  public:
    explicit CFakeWindow(Log& log) : m_log(log) {}

    void OnPartitionListReady() override
    {
        // Noted before the hook runs, so the registrations made by the hook follow this entry in
        // the log.
        m_log.push_back("win: partition list ready");
        if (m_onPartitionListReady)
            m_onPartitionListReady();
    }
    void OnConnected(int result) override { m_log.push_back("win: connected " + std::to_string(result)); }
    void OnDisconnected() override { m_log.push_back("win: disconnected"); }
    void OnProtocolError(const wxString& text) override
    {
        // The log gets a fixed entry and the text is kept apart, so a test of the order of events
        // does not depend on the wording.
        m_log.push_back("win: protocol error");
        m_protocolError = text;
    }
    void OnOperationFinished(int result) override { m_log.push_back("win: finished " + std::to_string(result)); }
    void OnOperationStarted() override { m_log.push_back("win: started"); }
    void OnShutdownComplete() override { m_log.push_back("win: shutdown complete"); }
    void SetStatusText(const wxString& text, int kind) override
    {
        // The kind comes before the text: kind 1 with "Ready" reads "win: status 1 Ready".
        m_log.push_back("win: status " + std::to_string(kind) + " " + Str(text));
    }
    void OnInstrumentEvent(wxEvent&) override { m_log.push_back("win: instrument event"); }
    void ShowError(const wxString& message, const wxString& title) override
    {
        m_log.push_back("win: error box " + Str(title));
        // Errors, warnings and both sorts of question add their message to this one list, in the
        // order shown, while the log receives only their titles.
        m_errors.push_back(message);
    }
    void OnCheckWarning(int partition, int result, const wxString&) override
    {
        m_log.push_back("win: check " + std::to_string(partition) + " " + std::to_string(result));
    }

    void SetText(const wxString& text) override { m_log.push_back("progress: text " + Str(text)); }
    void EnableCancel(bool) override {}
    void OnFilesChanged(const Ostrel::FileManager::CFileLocations&) override {}
    bool Update(Ostrel::USBManager::SProgress& progress) override
    {
        // The cast cuts off a fraction, so 49.9 percent would be noted as 49.
        m_log.push_back("progress: " + std::to_string(static_cast<int>(progress.m_percent)));
        return false;
    }

    void ShowWarning(const wxString& message, const wxString& caption) override
    {
        m_log.push_back("box: " + Str(caption));
        m_errors.push_back(message);
    }
    bool AskInformation(const wxString& message, const wxString& caption, bool canCancel) override
    {
        // The suffix records which buttons were offered, so a test can tell a plain notice from a
        // question that the user may cancel.
        m_log.push_back("ask: " + Str(caption) + (canCancel ? " ok/cancel" : " ok"));
        m_errors.push_back(message);
        // The same answer serves the file and folder dialogs below. A test that needs different
        // answers in one run has to change it between the calls.
        return m_answer;
    }
    bool AskReplace(const wxString& message, const wxString& caption) override
    {
        m_log.push_back("ask: " + Str(caption) + " replace/skip");
        m_errors.push_back(message);
        // Has its own flag, separate from the general answer and false at the start: unless a test
        // says otherwise, existing files are skipped.
        return m_isReplaceAnswered;
    }
    bool ChooseFiles(const wxString& title, const wxString& filter, const wxString&, bool,
                     wxArrayString& paths) override
    {
        m_log.push_back("files dialog: " + Str(title) + " " + Str(filter));
        // The chosen files are handed over even when the answer is false, so a test can check that
        // the caller goes by the answer and not by the list.
        paths = m_chosenFiles;
        return m_answer;
    }
    bool ChooseFolder(const wxString&, const wxString&, wxString& folder) override
    {
        m_log.push_back("folder dialog");
        folder = m_chosenFolder;
        return m_answer;
    }
    // A fixed width of 6 for each character makes the shortening of long texts independent of
    // fonts and screens: "Grand" is 30 wide.
    int GetTextWidth(const wxString& text) override { return static_cast<int>(text.length()) * 6; }

    Log& m_log;
    // The views register their partition listeners here, as the main window's views do.
    std::function<void()> m_onPartitionListReady;
    wxString m_protocolError;
    std::vector<wxString> m_errors;
    // Dialogs are accepted unless a test sets this to false.
    bool m_answer = true;
    bool m_isReplaceAnswered = false;
    wxArrayString m_chosenFiles;
    wxString m_chosenFolder;
};

// The instrument manager as the main window makes it (its device filter, no firmware bounds, the
// file-transfer, display and note-event protocols, no optional feature), reporting to the window,
// which also answers its questions; each window listener registered for every partition once the
// partition list is read.
inline std::unique_ptr<Ostrel::USBManager::CManager> MakeWindowManager(CFakeWindow& window,
                                                                       Ostrel::FileManager::ICallback& listener)
{
    const float versions[2] = {-1.0f, -1.0f};
    const int protocols = 14;
    const int mask = 0;
    auto manager =
        std::make_unique<Ostrel::USBManager::CManager>(Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}),
                                                       versions, &protocols, &mask, &window, &window, 0);
    // The window already serves as event and progress listener through the constructor; this adds
    // its third role. The manager keeps using it, so the window has to outlive the manager.
    manager->SetDialogs(&window);
    // The plain pointer is captured because the owning one moves out to the caller, which leaves
    // the address of the manager unchanged. The hook stays in the window and also refers to the
    // listener, so the partition list may be announced only while both exist.
    window.m_onPartitionListReady = [&listener, raw = manager.get()]
    {
        // The count is read when the hook runs and not when it is set up, since the partitions are
        // not known before the list has been read.
        for (int index = 0; index < raw->GetPartitionCount(); ++index)
            EXPECT_EQ(raw->AddCallback(index, &listener), 0);
    };
    return manager;
}
