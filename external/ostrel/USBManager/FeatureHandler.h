#pragma once

#include "USBManager/BackupInfo.h"
#include "USBManager/FeatureObject.h"

#include <array>
#include <memory>
#include <vector>

class wxDateTime;

namespace Ostrel::FileManager
{
class ICommandEx;
}

namespace Ostrel::USBManager
{
class IClientFactory;
class IFeatureHandler;

// Feature bits of the feature mask. The main window passes an empty mask.
enum EFeatureBit : int
{
    FeatureUnused = 1,
    FeatureBackup = 2,
    FeatureBundle = 4,
    FeatureReplace = 8,
    FeatureExport = 16,
    FeatureProgramConvert = 32,
};

// "Backup", ...; "Unknown feature" for any other value.
wxString GetFeatureName(int bit);
// The slot of a bit (its base-2 logarithm, truncated) and the bit of a slot.
int GetFeatureSlot(int bit);
int GetFeatureBit(int slot);
// The date in local time as "%Y-%m-%d".
wxString FormatDate(const wxDateTime& date);

// Keeps the feature mask, creates the enabled features after each synchronisation, deletes them
// when the instrument goes away, tracks which one runs, and passes their reports to the instrument
// manager. GUI thread only.
class CFeatureHandler : public Ostrel::Feature::IFeature
{
  public:
    static constexpr int SlotCount = 6;

    // handler and factory: not owned.
    CFeatureHandler(int mask, IFeatureHandler* handler, IClientFactory* factory);
    ~CFeatureHandler() override;
    CFeatureHandler(const CFeatureHandler&) = delete;
    CFeatureHandler& operator=(const CFeatureHandler&) = delete;

    // Every bit of the argument is set in the mask.
    bool IsEnabled(int bit) const;
    IFeatureObject* GetFeature(int bit) const;
    bool IsActive() const;
    // The feature of the first enabled slot that runs, or nullptr.
    IFeatureObject* GetActiveFeature() const;
    void ForwardError(const wxString& status, const wxString& title, const wxString& message);
    // The bundle feature's Download; 4 without it.
    [[nodiscard]] int DownloadBundle(const wxString& path, const Ostrel::FileManager::SFileLocation& location);
    // The backup feature's Restore; 4 without it.
    [[nodiscard]] int RestoreBackup(const wxString& path);
    // Creates the features of the enabled bits over the manager's command interface.
    void CreateAll(Ostrel::FileManager::ICommandEx& command);
    // Every feature is set aside: no longer reachable through the slots, deleted with the handler.
    void ReleaseAll();
    // The running feature hears of the disconnection; then every feature is released.
    void Reset();

    void FeatureStarted(IFeatureObject* feature) override;
    void FeatureEnded(IFeatureObject* feature) override;
    void SetStatusText(IFeatureObject* feature, const wxString& text) override;
    void ShowMessage(IFeatureObject* feature, const wxString& message, const wxString& caption) override;
    int Progress(IFeatureObject* feature, const Ostrel::FileManager::SProgressInfo& progress) override;
    void EnableCancel(IFeatureObject* feature, bool isEnabled) override;
    void FilesChanged(IFeatureObject* feature, const Ostrel::FileManager::CFileLocations& locations) override;

  private:
    void CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command);
    // The bit of a feature object held here; 0 when unknown.
    int FindBit(const IFeatureObject* feature) const;
    SBackupInfo MakeBackupInfo(Ostrel::FileManager::ICommandEx& command) const;

    IFeatureHandler* m_handler;
    IClientFactory* m_factory;
    int m_mask;
    std::array<bool, SlotCount> m_isRunning{};
    std::array<std::unique_ptr<IFeatureObject>, SlotCount> m_features;
    // Released features live on until the handler goes: a disconnection may arrive while a feature
    // waits in a modal window or a progress report, and it must find itself still there on return.
    std::vector<std::unique_ptr<IFeatureObject>> m_retired;
};
} // namespace Ostrel::USBManager
