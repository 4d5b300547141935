#include "Feature/CFeatureBase.h"

#include "Feature/CRateEstimator.h"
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
    return m_sink.Progress(this, progress) == 1;
}

void CFeatureBase::ReportOverall(double overallPercent)
{
    Ostrel::FileManager::SProgressInfo progress;
    progress.m_overallPercent = overallPercent;
    m_sink.Progress(this, progress);
}
} // namespace Ostrel::Feature
