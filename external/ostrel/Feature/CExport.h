#pragma once

#include "Feature/CFeatureBase.h"
#include "FileManager/FileLocation.h"

#include <wx/event.h>
#include <wx/string.h>

namespace Ostrel::Product
{
struct SPartition;
}
namespace Ostrel::Protocol::FileTransfer
{
class CFile;
struct SDependency;
} // namespace Ostrel::Protocol::FileTransfer

namespace Ostrel::Feature
{
class IFeatureWindows;
namespace Export
{
class CExportStreamBase;
}

// Writes the sound lists of the instrument's shown partitions as HTML tables, one file per
// partition, from the manager's partition caches. Armed with a folder, it runs when the manager's
// queue next runs empty; it sends nothing to the instrument. GUI thread only.
class CExport : public CFeatureBase
{
  public:
    enum EState : int
    {
        StateIdle = 0,
        StateArmed = 1,
        StateRunning = 2,
    };
    // Results of Arm.
    enum EArmResult : int
    {
        ArmStarted = 0,
        ArmBusy = 5,
        ArmNoFolder = 6,
    };

    // command, sink, windows: not owned.
    CExport(Ostrel::FileManager::ICommandEx& command, IFeature& sink, IFeatureWindows& windows);

    // Chooses the folder, reports the start and re-reads the partitions; the export runs when that
    // batch has ended, on fresh caches.
    int Arm(const wxString& folder);
    int GetState() const { return m_state; }

    bool OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress) override;
    void OnUSBManagerReady() override;
    void OnDisconnected() override;

    // The export itself (public for the tests that drive it on a cache without an instrument).
    void Run();
    // The path of a partition's export file today.
    wxString GetFilePath(int partition) const;
    int WriteFile(int partition, const wxString& path);

  private:
    void End();

    wxEvtHandler m_deferred;
    IFeatureWindows& m_windows;
    int m_state = StateIdle;
    wxString m_folder;
};

// The rows of one partition's table; an export stream failure is returned as its EResult.
int WritePartition(int partition, const Ostrel::FileManager::ICommandEx& command,
                   const Ostrel::Product::SPartition& rules, Export::CExportStreamBase& writer);
// The display name of a category, "Undefined" when the product has none of that number.
wxString GetCategoryText(int category);
// "%d B", "%.0f KB" or "%.1f MB" of the size rounded up to the partition's blocks; empty for -1.
wxString FormatSize(int32_t bytes, uint32_t blockSize, uint32_t overhead);
// The header of a dependency slot: its name, and its slot name where the slots use them.
wxString GetKindHeader(const Ostrel::Product::SPartition& rules, int slot);
// A dependency's name, "Not found: " before a sound the instrument does not hold.
wxString GetDependencyText(const Ostrel::FileManager::ICommandEx& command,
                           const Ostrel::Protocol::FileTransfer::SDependency& dependency);
// A program's missing sounds, or how many programs use a sound ("Unused" only when that is known).
wxString GetInfoText(const Ostrel::FileManager::ICommandEx& command, const Ostrel::Protocol::FileTransfer::CFile& file);
} // namespace Ostrel::Feature
