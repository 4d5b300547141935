/*
 * Copies the loop of a reference stroke, or its stop and fade-out when looping is off, to other
 * strokes. The constructor takes the settings into members, and each Apply opens a proxy on its
 * target, fits the settings to that stroke with the WaveEdit functions and publishes them. Notes
 * that needed a move or had no cycle time pile up over the calls, so GetReport is meant for after
 * the last Apply.
 */
#include "Views/Wave/LoopBatch.h"

#include "Model/Analysis/AutoLoop.h"
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/Wave/WaveEdit.h"

#include <memory>

namespace
{
// Proxies from the audio access go back to it instead of being deleted directly, on each way out
// of Apply.
struct SDeleteProxy
{
    void operator()(CStrokeProxy* proxy) const { GetAudioAccess().DeleteStrokeProxy(proxy); }
};
} // namespace

// m_v is twice the variation as a fraction: 10 percent gives 0.2, and with draws from -50 to 49
// the length changes by -10 to +9.8 percent.
CLoopBatch::CLoopBatch(const CStrokeProxy& referenceProxy, const CCommonStroke& reference, int variationPercent,
                       unsigned seed)
    : m_random(seed ? seed : std::random_device()()), m_v(2.0 * variationPercent / 100.0),
      m_referenceID(referenceProxy.GetGlobalID()), m_isLoopOn(reference.m_loopEnabled),
      m_isShort(reference.m_shortLoopEnabled), m_usesPitch(reference.m_shortLoopUsesPitch),
      m_cycles(reference.m_loopCyclesShort), m_shortCrossfade(reference.m_loopXFadeShort),
      m_curve(reference.m_loopXFModeLong), m_loopStart(referenceProxy.GetLoopStart()),
      m_loopLength(referenceProxy.GetLoopLength()), m_rate(referenceProxy.GetSampleRate()),
      m_keyFrequency(referenceProxy.GetKeyFrequency()), m_stop(referenceProxy.GetStopPosition()),
      m_fadeOut(referenceProxy.GetFadeOutLength()), m_crossfade(referenceProxy.GetLoopXFadeLength())
{
}

bool CLoopBatch::Apply(CCommonStroke& target, const CProjectDoc& doc)
{
    if (target.m_globalID == m_referenceID)
        return true;
    // Drawn even when the loop is short or off, so each target other than the reference takes one
    // draw.
    const int varied = WaveEdit::VariedLength(m_loopLength, m_variation(m_random), m_v);
    std::unique_ptr<CStrokeProxy, SDeleteProxy> proxy(GetAudioAccess().GetStrokeProxy(target));
    if (!proxy)
        return false;
    proxy->SetRawPositions(0);
    target.SetShortLoopEnabled(m_isShort);
    target.SetLoopEnabled(m_isLoopOn);
    bool isMoved = false;
    bool isNoCycle = false;
    const int end = proxy->GetEndPosition();
    if (m_isLoopOn)
    {
        WaveEdit::SPlacement placement;
        if (m_isShort)
        {
            // Room for two periods more than the wanted cycles: 10 cycles at 48000 Hz and a 480 Hz
            // key need 1200 samples. An unknown key frequency asks for no room.
            const double span =
                m_keyFrequency > 0 ? (m_cycles + 2) * static_cast<double>(m_rate) / m_keyFrequency : 0.0;
            placement = WaveEdit::PlaceShortLoop(m_loopStart, span, end);
        }
        else
            placement = WaveEdit::PlaceLongLoop(m_loopStart, varied, end);
        isMoved = placement.isMoved;
        // Has to precede the automatic search, which works from the start set in the proxy.
        proxy->SetLoopStart(placement.start);
        if (m_isShort)
        {
            // The nearest crossing: each stroke gets its own whole periods at the copied start.
            const CAutoLoop fit(*proxy, m_usesPitch, m_cycles, 0);
            isNoCycle = fit.GetStatus() == CAutoLoop::Nominal;
            proxy->SetShortLoopXFade(m_shortCrossfade);
        }
        else
        {
            const int length = WaveEdit::MinLoopLength(placement.length, m_rate);
            proxy->SetLoopLength(length);
            // A loop varied or moved to a shorter length keeps a crossfade no longer than itself,
            // as every loop edited on the page does.
            proxy->SetLoopXFadeLength(WaveEdit::CutCrossfade(m_crossfade, length));
        }
        target.SetLoopXFModeLong(m_curve);
    }
    else
    {
        // A stop at 50000 in a stroke that ends at 40000 becomes 40000 and is reported as moved.
        isMoved = m_stop > end;
        proxy->SetStop(isMoved ? end : m_stop);
        proxy->SetFadeOutLength(m_fadeOut);
    }
    proxy->PublishSettings();
    if (isMoved || isNoCycle)
        if (const CCommonZone* zone = doc.FindZoneOfStroke(target.m_globalID))
            (isMoved ? m_moved : m_noCycle).push_back(NoteNumberToName(zone->m_no));
    return true;
}

wxString CLoopBatch::GetReport() const
{
    return WaveEdit::LoopReport(m_moved, m_noCycle);
}
