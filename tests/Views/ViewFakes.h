/*
 * Calls from the view are appended to public vectors, stored in public fields or ignored, and most
 * queries answer from fields the test fills in beforehand. A test therefore sets the answers,
 * drives the view and then compares what was recorded. The page fakes are wxWidgets child windows
 * that belong to their parent, while the partition control and stroke proxy they hand out are
 * plain pointers the test must keep alive. The free functions write sample files and create or
 * destroy the two model singletons, cache first on creation and focus first on destruction.
 */
#pragma once

// Stand-ins for the pages, the keyboard model, the partition control and the audio devices that the
// main view talks to, recording what they were asked.
#include "Model/Focus.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/AudioDeviceSource.h"
#include "Views/ViewPages.h"

#include <wx/panel.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace ViewFakes
{
class CPage : public wxPanel, public IViewPage
{
  public:
    // A child panel is created visible, so it hides itself at once; otherwise it would lie over
    // the view until a page is chosen.
    explicit CPage(wxWindow* parent) : wxPanel(parent) { Hide(); }
    void SetActive(bool active) override { isActive = active; }
    void SetSharedState(IKeyboardModel*, STopPanelState* state) override { sharedState = state; }
    // Reasons pile up in call order and are not cleared, so back() is the latest one.
    void Synchronize(int reason) override { reasons.push_back(reason); }
    bool isActive = false;
    STopPanelState* sharedState = nullptr;
    std::vector<int> reasons;
};

class CImportPage : public wxPanel, public IImportPage
{
  public:
    explicit CImportPage(wxWindow* parent) : wxPanel(parent) { Hide(); }
    void SetActive(bool active) override { isActive = active; }
    void SetSharedState(IKeyboardModel*, STopPanelState*) override {}
    void Synchronize(int) override {}
    int GetAudioFileID() const override { return fileID; }
    CStrokeProxy* GetFileProxy() const override { return proxy; }
    // Both bounds are written even when the result is false, so a caller has to test the result
    // before using them.
    bool GetSelection(int& start, int& end) const override
    {
        start = selection.first;
        end = selection.second;
        return hasSelection;
    }
    void SelectAllFiles() override { ++selectAllCalls; }
    wxString GetMediaFolder() const override { return "/media/folder"; }
    void AddFiles() override {}
    void AddFolder() override {}

    bool isActive = false;
    int fileID = -1;
    // Not owned: whoever sets it must keep the proxy alive for as long as the page may be asked
    // for it.
    CStrokeProxy* proxy = nullptr;
    bool hasSelection = false;
    std::pair<int, int> selection{0, 0};
    int selectAllCalls = 0;
};

class CMapPage : public wxPanel, public IMapPage
{
  public:
    explicit CMapPage(wxWindow* parent) : wxPanel(parent) { Hide(); }
    void SetActive(bool) override {}
    void SetSharedState(IKeyboardModel*, STopPanelState*) override {}
    void Synchronize(int) override {}
    void StepNoteDetune(int cents) override { steps.push_back(cents); }
    std::vector<int> steps;
};

// Commands and status texts share one list, so a test can check their order as well as their
// presence. HasSelection leaves no entry.
class CPartitionControl : public IPartitionControl
{
  public:
    bool HasSelection() const override { return hasSelection; }
    void SelectAll(bool select) override { calls.push_back(select ? "SelectAll(true)" : "SelectAll(false)"); }
    void Upload() override { calls.push_back("Upload"); }
    void Download() override { calls.push_back("Download"); }
    void Delete() override { calls.push_back("Delete"); }
    void Format() override { calls.push_back("Format"); }
    int Erase() override
    {
        // Logged before the result goes back, so a status text the view reports about a failed
        // erase follows "Erase" in the list.
        calls.push_back("Erase");
        return eraseResult;
    }
    void Reload() override { calls.push_back("Reload"); }
    void ReportStatus(const wxString& text) override { calls.push_back("Status: " + text.ToStdString()); }
    bool hasSelection = false;
    int eraseResult = 0;
    std::vector<std::string> calls;
};

class CManagerPage : public wxPanel, public IManagerPage
{
  public:
    explicit CManagerPage(wxWindow* parent) : wxPanel(parent) { Hide(); }
    void SetActive(bool) override {}
    void SetSharedState(IKeyboardModel*, STopPanelState*) override {}
    void Synchronize(int) override {}
    IPartitionControl* GetPartitionControl() override { return control; }
    void EnableTools(bool) override {}
    void DeleteControls() override {}
    void OnOperationFinished(int) override {}
    void SetOrganizeMode(bool organize) override { organizeModes.push_back(organize); }
    // Null until a test sets it, which is how the page says that there is no partition control
    // yet.
    IPartitionControl* control = nullptr;
    std::vector<bool> organizeModes;
};

class CKeyboard : public IKeyboardModel
{
  public:
    // Because of this, marks holds what was set since the last clearing, not the whole history.
    void ClearKeyMarks() override { marks.clear(); }
    bool SetRange(int lowest, int highest) override
    {
        range = {lowest, highest};
        return true;
    }
    void SetKeyMark(int key, int zoneID, bool enabled) override { marks.push_back({key, zoneID, enabled}); }
    void SetFocusKey(int key) override { focusKey = key; }
    void RebuildKeyStyles() override {}
    void RefreshPanels() override {}
    void SelectPreviousKey(bool neighbour) override
    {
        selections.push_back(neighbour ? "previous neighbour" : "previous");
    }
    void SelectNextKey(bool neighbour) override { selections.push_back(neighbour ? "next neighbour" : "next"); }
    void SetKeyPressed(int key, bool pressed) override
    {
        // The parameter hides the vector of the same name, hence this-> on one side only.
        pressed ? this->pressed.push_back(key) : released.push_back(key);
    }
    void SetAllKeysPressed(bool pressed) override
    {
        // Only the release of all keys is counted; a request to press them all leaves no trace.
        if (!pressed)
            ++allReleased;
    }

    struct SMark
    {
        int key, zoneID;
        bool enabled;
    };
    std::pair<int, int> range{0, 0};
    std::vector<SMark> marks;
    int focusKey = -1;
    std::vector<std::string> selections;
    std::vector<int> pressed, released;
    int allReleased = 0;
};

class CDeviceSource : public IAudioDeviceSource
{
  public:
    struct SEntry
    {
        SDevice device;
        bool supports16Bit = true;
        bool supportsRate = true;
    };
    int GetDeviceCount() const override { return static_cast<int>(devices.size()); }
    // at() throws on an index outside the list, so a wrong index fails the test instead of reading
    // past the end.
    SDevice GetDevice(int index) const override { return devices.at(index).device; }
    bool Supports16Bit(int index) const override { return devices.at(index).supports16Bit; }
    bool SupportsRate(int index, double rate) const override
    {
        // An entry with supportsRate set still refuses 48000.0, since 44100.0 is the one rate
        // accepted.
        return rate == 44100.0 && devices.at(index).supportsRate;
    }
    wxString GetDefaultHostApiName() const override { return defaultApi; }
    int FindStoredOutputDevice() const override { return stored; }

    std::vector<SEntry> devices;
    wxString defaultApi = "ALSA";
    int stored = -1;
};

// A 16-bit mono PCM WAV file.
inline void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate)
{
    // Header fields and samples go out in the machine's own byte order, so this needs a
    // little-endian host, as WAV is little-endian.
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. For 22050 samples that is 36 + 44100 = 44136.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    // Bytes per second: one channel of 2 bytes per sample, so 44100 Hz gives 88200.
    u32(static_cast<uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}
// The main window makes the stroke cache and the focus (on instrument 0) once it can; the tests
// need them either way. `handler` is the main view, which outlives them.
inline void MakeFocusAndCache(CProjectDoc::CSynchronizationHandler* handler)
{
    // Each singleton is made only if absent, so instrument 0 is selected only for a focus created
    // here.
    if (!CStrokeCache::Get())
        CStrokeCache::Create();
    if (!CFocus::Get())
    {
        CFocus::Create(CProjectDoc::Get(), handler);
        CFocus::Get()->SelectInstrument(0, false);
    }
}

inline void DestroyFocusAndCache()
{
    if (CFocus::Get())
        CFocus::Destroy();
    if (CStrokeCache::Get())
        CStrokeCache::Destroy();
}
} // namespace ViewFakes
