/*
 * Gives the features their shared way of talking to the report sink: progress goes through the
 * weighted estimator, statuses and the cancel offer go out with the feature itself as the sender,
 * and a start that a feature does not override answers NotAvailable. A derived feature has to add
 * its stages to the estimator first, or its stage percents come out as 0.
 */
#include "Feature/CFeatureBase.h"

#include "Feature/CRateEstimator.h"
#include "FileManager/FileLocation.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/ProgressInfo.h"

namespace Ostrel::Feature
{
namespace
{
// What a feature without the operation answers, as the feature handler does without the feature.
constexpr int NotAvailable = 4;
} // namespace

CFeatureBase::CFeatureBase(Ostrel::FileManager::ICommandEx& command, IFeature& sink)
    : m_command(command), m_sink(sink), m_estimator(std::make_unique<CRateEstimator>())
{
}

CFeatureBase::~CFeatureBase() = default;

bool CFeatureBase::IsPlace(const Ostrel::FileManager::SFileLocation& key)
{
    // The upper bound is the number of caches, not the partitions of the connected instrument;
    // bank and location have no upper limit here.
    return key.m_partition >= 0 && key.m_partition < Ostrel::FileManager::MaxPartitionCount && key.m_bank >= 0 &&
           key.m_location >= 0;
}

int CFeatureBase::Restore(const wxString&)
{
    return NotAvailable;
}

int CFeatureBase::Download(const wxString&, const Ostrel::FileManager::SFileLocation&)
{
    return NotAvailable;
}

bool CFeatureBase::ReportProgress(double stagePercent)
{
    Ostrel::FileManager::SProgressInfo progress;
    progress.m_overallPercent = m_estimator->Percent(stagePercent);
    // An answer of exactly 1 is the cancel request.
    return m_sink.Progress(this, progress) == 1;
}

void CFeatureBase::ReportOverall(double overallPercent)
{
    Ostrel::FileManager::SProgressInfo progress;
    progress.m_overallPercent = overallPercent;
    m_sink.Progress(this, progress);
}

bool CFeatureBase::ReportJobProgress(const Ostrel::FileManager::SProgressInfo& progress)
{
    // A copy, so that the job's other values reach the sink unchanged.
    Ostrel::FileManager::SProgressInfo overall = progress;
    overall.m_overallPercent = m_estimator->Percent(progress.m_overallPercent);
    return m_sink.Progress(this, overall) == 1;
}

void CFeatureBase::ShowJob(const wxString& status, int command)
{
    SetStatus(status);
    m_sink.EnableCancel(this, m_command.IsCommandSupported(command));
}

void CFeatureBase::ReportEnded()
{
    m_sink.EnableCancel(this, false);
    m_sink.FeatureEnded(this);
}
} // namespace Ostrel::Feature
