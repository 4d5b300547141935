// The main view's playback: what plays (the focused sample, or the import page's file or selection),
// the player's start and stop, the output level and the audio device dialog.
#include "Views/View.h"

#include "Audio/AudioStream.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/AudioDialog.h"
#include "Views/StrokePlayer.h"
#include "Views/TopPanelState.h"

#include "Views/AppServices.h"

#include <wx/utils.h>

#include <limits>

namespace
{
constexpr int RenderChannels = 2;
// The stream's abort returns before the host has let go of the last buffer.
constexpr int AbortSettleMs = 5;

// Both kinds of playback proxy, file and focused sample, pass through here before they play. Raw
// positions are switched off, so positions of the import page's proxy cannot be used on a play
// proxy without conversion.
void SetUpPlayProxy(CStrokeProxy& proxy, int ignoreLoop, int readMode)
{
    proxy.SetOutputChannels(RenderChannels);
    proxy.SetIgnoreOffsetRamp(1);
    proxy.SetIgnoreLoop(ignoreLoop);
    proxy.SetReadMode(readMode);
    proxy.SetRawPositions(0);
}
} // namespace

// m_streamRef points to the holder of the stream, not to the stream itself, so a stream replaced
// by the audio dialog is seen at the next call. Null both when there is no holder and when the
// holder is empty; callers test for it.
Ostrel::Audio::CStreamDuplex* CView::Stream() const
{
    return m_streamRef ? m_streamRef->get() : nullptr;
}

bool CView::IsFocusedSamplePlayable() const
{
    const CFocus* focus = CFocus::Get();
    return focus && focus->GetCommonZone() && focus->GetStroke() && focus->GetMapStroke() && focus->GetNoteInfo();
}

// Detunes add up and gains multiply: map 10, note -5 and stroke 20 give 25 cents, while gains of
// 0.5 and 0.8 with the rest at 1 give 0.4. With any part of the focus absent, the neutral 0 cents
// and gain 1 remain.
void CView::GetFocusedTransposeAndGain(double& cents, double& gain) const
{
    cents = 0.0;
    gain = 1.0;
    const CFocus* focus = CFocus::Get();
    const CMapInfo* map = focus ? focus->GetMap() : nullptr;
    const CMapStroke* stroke = focus ? focus->GetMapStroke() : nullptr;
    const CNoteInfo* note = focus ? focus->GetNoteInfo() : nullptr;
    if (!map || !stroke || !note)
        return;
    cents = map->m_detune + note->m_detune + stroke->m_detune;
    // A note number outside the key table must not index it, so such a note counts with a key gain
    // of 1.
    const double keyGain = note->m_no >= 0 && note->m_no < CMapInfo::KeyCount ? map->GetKeyGain(note->m_no) : 1.0;
    gain = keyGain * map->m_gain * stroke->m_gain * note->m_gain;
}

// Decides what the next Play will sound and prepares m_playProxy for it. In file modes the proxy
// is rebuilt on each call and any playback ends. In sample mode DataChanged keeps the proxies and
// the running player, while other reasons make new proxies and, if a sample was playing, carry on
// with the new one.
void CView::UpdatePlayback(int reason)
{
    // Must be read before m_playMode is overwritten below; it later tells whether the sound being
    // replaced came from a file.
    const int previousMode = m_playMode;
    const bool isPlayable = IsFocusedSamplePlayable();
    IImportPage* import = IsImportActive() ? ImportPage() : nullptr;
    CStrokeProxy* fileProxy = import && import->GetAudioFileID() != -1 ? import->GetFileProxy() : nullptr;
    int selectionStart = 0;
    int selectionEnd = 0;
    if (fileProxy)
    {
        const bool hasSelection = import->GetSelection(selectionStart, selectionEnd);
        // A selection wins over everything, then a playable focused sample; the whole file plays
        // only when neither exists.
        m_playMode = hasSelection ? PlayFileSelection : isPlayable ? PlayFocusedSample : PlayFile;
    }
    else
        m_playMode = PlayFocusedSample;

    if (m_playMode != PlayFocusedSample)
    {
        // The player works on a bare pointer to m_playProxy, so it has to go before the proxy is
        // replaced.
        StopAtOnce();
        // A copy, so that the play settings are not made on the proxy object that belongs to the
        // import page.
        m_playProxy = std::make_unique<CStrokeProxy>(*fileProxy);
        SetUpPlayProxy(*m_playProxy, 1, CStrokeProxy::ReadModePlain);
        if (m_playMode == PlayFileSelection)
        {
            // The two proxies count positions differently, so each end of the selection goes
            // through the file position, which both understand.
            m_selectionStart = m_playProxy->ToPosition(fileProxy->ToFilePosition(selectionStart));
            m_selectionEnd = m_playProxy->ToPosition(fileProxy->ToFilePosition(selectionEnd));
        }
        return;
    }
    if (!isPlayable)
    {
        StopAtOnce();
        m_playProxy.reset();
        return;
    }

    double cents = 0.0;
    double gain = 1.0;
    GetFocusedTransposeAndGain(cents, gain);
    // An edit of values does not interrupt the sound: the rates are refreshed and the running
    // player gets the new transpose and gain.
    if (reason == DataChanged)
    {
        if (m_waveProxy)
            m_waveProxy->UpdateRate();
        if (m_playProxy)
            m_playProxy->UpdateRate();
        if (m_player)
        {
            m_player->SetTranspose(cents);
            m_player->SetGain(gain);
        }
        return;
    }

    const bool isFromFile = previousMode == PlayFile || previousMode == PlayFileSelection;
    CFocus* focus = CFocus::Get();
    // The view owns this proxy and the wave pages keep only a bare pointer, so the pages must be
    // given the new one directly after the old one is destroyed.
    m_waveProxy.reset(focus->GetStrokeProxy());
    for (int page : {PageStart, PageAltStart, PageStroke, PageLoop})
        if (IWavePage* wave = WavePage(page))
            wave->SetStrokeProxy(m_waveProxy.get());

    const bool wasPlaying = m_player != nullptr;
    int position = 0;
    int ignoreLoop = 0;
    if (m_player)
    {
        if (Stream())
            Stream()->Abort();
        m_player.reset();
        // Position and loop setting live in the old proxy and are saved before it is replaced
        // below.
        if (m_playProxy)
        {
            position = m_playProxy->GetPosition();
            ignoreLoop = m_playProxy->GetIgnoreLoop();
        }
    }
    // A second call, because m_waveProxy already owns the result of the first; the two owners must
    // not share one object.
    m_playProxy.reset(focus->GetStrokeProxy());
    if (!m_playProxy)
        return;
    SetUpPlayProxy(*m_playProxy, ignoreLoop, CStrokeProxy::ReadModeCrossfade);
    m_playProxy->StartPlayback(-1, position, -1, true, &m_cursor);
    if (!wasPlaying)
        return;
    if (isFromFile)
    {
        // File playback does not continue as a sample: it stops.
        m_cursor.ShowPlayCursor(false);
        m_cursorTimer.Stop();
        return;
    }
    // The newly focused sample goes on from the same position; a player that cannot start has
    // already said why on the status line.
    static_cast<void>(StartPlayer(cents, gain));
}

// The quick way to end playback: no status text, no stop notification and no settling wait, unlike
// Stop. Without a player it does nothing, so it can be called at any time.
void CView::StopAtOnce()
{
    if (!m_player)
        return;
    if (Stream())
        Stream()->Abort();
    m_player.reset();
    m_cursor.ShowPlayCursor(false);
    m_cursorTimer.Stop();
}

// The caller must already have called StartPlayback on m_playProxy. On false no player is left
// behind; a missing stream or proxy gives false without a status text.
bool CView::StartPlayer(double cents, double gain)
{
    Ostrel::Audio::CStreamDuplex* stream = Stream();
    if (!stream || !m_playProxy)
        return false;
    // The player is given bare pointers to the stream and the proxy, so it must be destroyed
    // before either of them.
    m_player = std::make_unique<CStrokePlayer>(stream, m_playProxy.get(), cents, gain, m_outputLevel);
    m_cursor.Reset();
    m_player->SetOutputClock(&m_cursor);
    if (stream->Start() != 0)
    {
        // A stream that did not start never calls back: the player would never finish.
        m_player.reset();
        m_cursor.ShowPlayCursor(false);
        SetStatus("Unable to start audio playback.");
        return false;
    }
    m_cursorTimer.Start(CursorIntervalMs);
    return true;
}

// Plays what UpdatePlayback last prepared, from the beginning. A selection from 1000 to 5000 gives
// start 1000 and length 4000; other modes leave the length at -1.
void CView::Play(bool noLoop)
{
    if (!Stream())
        return;
    Stop();
    if (!m_playProxy)
        return;
    double cents = 0.0;
    double gain = 1.0;
    GetFocusedTransposeAndGain(cents, gain);
    if (m_playProxy->GetSampleRate() < 1)
        return;
    int start = 0;
    int length = -1;
    switch (m_playMode)
    {
    case PlayFileSelection:
        SetStatus("Playing file selection...");
        start = m_selectionStart;
        length = m_selectionEnd - m_selectionStart;
        break;
    case PlayFile:
        SetStatus("Playing file...");
        break;
    default:
        SetStatus("Playing focused sample...");
        // Set in both directions, since the same proxy serves several plays and would otherwise
        // keep the choice of the previous one.
        m_playProxy->SetIgnoreLoop(m_currentPage == PageImport || noLoop ? 1 : 0);
        if (m_currentPage == PageAltStart)
            start = m_playProxy->GetSkipAttackStart();
        break;
    }
    m_playProxy->StartPlayback(-1, start, length, true, &m_cursor);
    m_playProxy->NotifyPlayStart();
    // Takes back the start notification when nothing sounds after all.
    if (!StartPlayer(cents, gain))
        m_playProxy->NotifyPlayStop();
}

void CView::Stop()
{
    SetStatus(wxEmptyString);
    if (Stream() && m_player)
    {
        if (m_playProxy)
            m_playProxy->NotifyPlayStop();
        // Update repaints at once, before the steps below hold up the GUI thread.
        wxWindow::Refresh();
        Update();
        m_player->Stop();
        Stream()->Abort();
        // The player may still be in use by the last buffer, so it is destroyed only after this
        // wait.
        wxMilliSleep(AbortSettleMs);
        m_player.reset();
    }
    m_cursorTimer.Stop();
}

void CView::TogglePlay()
{
    GetAppServices().FocusView();
    // A player that has played out but has not yet been cleared by the timer counts as stopped, so
    // the key starts a new playback instead of stopping a silent one.
    if (!m_player || m_player->IsPlayedOut())
        Play(false);
    else
        Stop();
}

void CView::OnCursorTimer(wxTimerEvent&)
{
    // The cursor shows what sounds now, which a device that takes its frames early has long read.
    m_cursor.Deliver(m_player ? m_player->GetHeardFrame() : std::numeric_limits<int64_t>::max());
    // A playback whose end has been heard releases the stream and the player, and this timer stops:
    // an idle program wakes up for nothing.
    if (m_player && m_player->IsPlayedOut())
    {
        // StopAtOnce sends no notification, so the proxy is told first.
        if (m_playProxy)
            m_playProxy->NotifyPlayStop();
        StopAtOnce();
    }
    if (!m_player)
        m_cursorTimer.Stop();
}

void CView::OnLevel(wxCommandEvent& event)
{
    // The event carries percent: 75 becomes 0.75. The value is kept for the next player and passed
    // to a running one.
    m_outputLevel = event.GetInt() / 100.0f;
    if (m_player)
        m_player->SetLevel(m_outputLevel);
    UpdateTopPanels();
}

void CView::OnAudioSettings()
{
    delete m_audioDialog;
    m_audioDialog = new CPnlAudioDialog(this, AudioDialogId, "Select Audio Device", wxDefaultPosition, wxDefaultSize,
                                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    m_audioDialog->SetLevel(m_outputLevel);
    if (m_audioDialog->ShowModal() == wxID_OK)
    {
        if (m_audioDialog->HasDeviceChanged() && m_streamRef)
        {
            // The player uses the old stream, so it is stopped first. The old stream is then
            // released before the new one is created, so the two never hold a device at the same
            // time.
            Stop();
            m_streamRef->reset();
            *m_streamRef = m_audioDialog->CreateStream();
        }
        m_outputLevel = static_cast<float>(m_audioDialog->GetLevel());
    }
    UpdateTopPanels();
    delete m_audioDialog;
    m_audioDialog = nullptr;
}
