#pragma once

#include "FileManager/QuietListener.h"
#include "USBManager/FeatureObject.h"

#include <memory>

namespace Ostrel::FileManager
{
class ICommandEx;
}

namespace Ostrel::Feature
{
class CRateEstimator;

// Common base of the optional features: the instrument manager's command interface, the report
// sink (the feature handler) and the stage-weighted progress estimator. A feature queues file
// commands on the manager, hears of them through the file-manager listener calls while it runs,
// and reports only through the sink; nothing is thrown. GUI thread only. What a caller must keep
// (a start's arguments) is asserted where the call enters, in debug builds.
class CFeatureBase : public Ostrel::FileManager::CQuietListener<Ostrel::USBManager::IFeatureObject>
{
  public:
    // command and sink: not owned; both outlive the feature.
    CFeatureBase(Ostrel::FileManager::ICommandEx& command, IFeature& sink);
    ~CFeatureBase() override;
    CFeatureBase(const CFeatureBase&) = delete;
    CFeatureBase& operator=(const CFeatureBase&) = delete;

    // A feature hears only the reports it overrides; the rest pass it by. Cache changes reach the
    // windows; a feature reads the caches when it needs them.
    void OnResyncStarted() override {}
    void OnFeatureError(const wxString&, const wxString&, const wxString&) override {}
    int Restore(const wxString& path) override;
    int Download(const wxString& path, const Ostrel::FileManager::SFileLocation& location) override;

  protected:
    // A whole place on the instrument: a partition the file manager keeps a cache of, a bank and a
    // location. What the starts that name a file assert of it.
    static bool IsPlace(const Ostrel::FileManager::SFileLocation& key);

    Ostrel::FileManager::ICommandEx& Command() const { return m_command; }
    IFeature& Sink() const { return m_sink; }
    CRateEstimator& Estimator() const { return *m_estimator; }
    // Reports the estimator's overall percent for the stage percent, every other value 0; true
    // when the user asked to cancel.
    bool ReportProgress(double stagePercent);
    // Reports an overall percent of its own (0 after a cancel, 100 at the end), every other value 0.
    void ReportOverall(double overallPercent);
    // Passes a job's progress on with its overall percent taken as the stage percent of the
    // estimator; true when the user asked to cancel.
    bool ReportJobProgress(const Ostrel::FileManager::SProgressInfo& progress);
    // Shows the status of a starting job and offers a cancel when the job can be cancelled.
    void ShowJob(const wxString& status, int command);
    // Withdraws the cancel and tells the handler that the feature has ended.
    void ReportEnded();
    void SetStatus(const wxString& text) { m_sink.SetStatusText(this, text); }
    void ShowMessage(const wxString& message, const wxString& caption) { m_sink.ShowMessage(this, message, caption); }

  private:
    Ostrel::FileManager::ICommandEx& m_command;
    IFeature& m_sink;
    std::unique_ptr<CRateEstimator> m_estimator;
};
} // namespace Ostrel::Feature
