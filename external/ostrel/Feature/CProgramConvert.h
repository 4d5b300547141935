#pragma once

#include "Feature/CFeatureBase.h"
#include "FileManager/FileLocation.h"

#include <vector>

#include <wx/event.h>
#include <wx/string.h>

namespace Ostrel::Feature
{
class IFeatureWindows;

// Converts the programs of chosen partitions that are older than the partition's current program
// version, one convert request per partition in one queued batch, after warning about programs
// whose sounds cannot be found. Armed with the partitions, it runs when the manager's queue next
// runs empty. GUI thread only.
class CProgramConvert : public CFeatureBase
{
  public:
    enum EState : int
    {
        StateIdle = 0,
        StateArmed = 1,
        StateConverting = 2,
        StateDone = 3,
        StateCancelled = 4,
    };
    // Results of Arm.
    enum EArmResult : int
    {
        ArmStarted = 0,
        ArmNothingToConvert = 2,
        ArmBusy = 5,
    };
    // More changed programs than this are not reported one by one.
    static constexpr size_t MaxReportedFiles = 19;

    CProgramConvert(Ostrel::FileManager::ICommandEx& command, IFeature& sink, IFeatureWindows& windows);

    // Chooses the partitions, reports the start and re-reads the partitions; the conversion runs
    // when that batch has ended. Nothing to convert ends the feature at once with a text.
    int Arm(const std::vector<int>& partitions);
    int GetState() const { return m_state; }
    // The programs of the partition that a conversion would convert.
    Ostrel::FileManager::CFileLocations FindOldPrograms(int partition) const;

    void OnState(int partition, int state, const wxString& text) override;
    void OnCommandText(int partition, int command, const wxString& text) override;
    bool OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress) override;
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result) override;
    void OnUSBManagerReady() override;
    void OnFeatureError(const wxString& status, const wxString& title, const wxString& message) override;
    void OnDisconnected() override;

    void Convert();

  private:
    void Reset();
    void Finish(const wxString& text);
    void Fail(const wxString& text);
    void End();

    wxEvtHandler m_deferred;
    IFeatureWindows& m_windows;
    int m_state = StateIdle;
    int m_pendingConverts = 0;
    Ostrel::FileManager::CFileLocations m_changedFiles;
    std::vector<int> m_partitions;
};
} // namespace Ostrel::Feature
