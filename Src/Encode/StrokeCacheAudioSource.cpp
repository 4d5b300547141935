#include "Encode/EncodeAudioSource.h"

#include "Model/AudioAccess.h"
#include "Model/Stroke/StrokeProxy.h"

namespace
{
// A proxy copy from the stroke cache, set to output positions with the loop rendered as the
// instrument plays it: crossfade on (read mode 1), no decay and no start-offset ramp, which the
// instrument applies itself.
class CProxyStrokeAudio : public IEncodeStrokeAudio
{
  public:
    CProxyStrokeAudio(CStrokeProxy* proxy, bool isPerPosition) : m_proxy(proxy), m_isPerPosition(isPerPosition)
    {
        m_proxy->SetRawPositions(0);
        m_proxy->SetIgnoreLoop(0);
        m_proxy->SetReadMode(1);
        m_proxy->SetIgnoreLoopDecay(1);
        m_proxy->SetIgnoreOffsetRamp(1);
    }
    ~CProxyStrokeAudio() override { GetAudioAccess().DeleteStrokeProxy(m_proxy); }
    CProxyStrokeAudio(const CProxyStrokeAudio&) = delete;
    CProxyStrokeAudio& operator=(const CProxyStrokeAudio&) = delete;

    int GetChannelCount() const override { return m_proxy->GetChannelCount(); }
    int GetPlayLength() const override { return m_proxy->GetPlayLength(); }
    int GetSampleRate() const override { return m_proxy->GetSampleRate(); }
    int GetFileBitDepth() const override { return m_proxy->GetFileBitDepth(); }
    int GetSkipAttackStart() const override { return m_proxy->GetSkipAttackStart(); }
    int GetLoopStart() const override { return m_proxy->GetLoopStart(); }
    void Seek(int channel, int position, bool prepare, bool reset) override
    {
        m_proxy->Seek(channel, position, prepare, reset);
    }
    int Read(float* out, int count) override
    {
        return m_isPerPosition ? m_proxy->ReadPerPosition(out, count) : m_proxy->Read(out, count);
    }

  private:
    CStrokeProxy* m_proxy; // owned; deleted through the audio access that made it
    bool m_isPerPosition;
};

class CStrokeCacheAudioSource : public IEncodeAudioSource
{
  public:
    explicit CStrokeCacheAudioSource(bool isPerPosition) : m_isPerPosition(isPerPosition) {}
    std::unique_ptr<IEncodeStrokeAudio> Open(CCommonStroke& stroke, wxString& problem) override
    {
        CStrokeProxy* proxy = GetAudioAccess().GetStrokeProxy(stroke);
        if (!proxy)
        {
            problem = "no audio";
            return nullptr;
        }
        // A proxy without audio reads zeros: encoding it would ship silence as if it were the sound.
        if (!proxy->IsLoaded())
        {
            problem = proxy->GetLoadProblem();
            GetAudioAccess().DeleteStrokeProxy(proxy);
            return nullptr;
        }
        return std::make_unique<CProxyStrokeAudio>(proxy, m_isPerPosition);
    }

  private:
    bool m_isPerPosition;
};
} // namespace

IEncodeAudioSource& GetStrokeCacheAudioSource()
{
    static CStrokeCacheAudioSource source(false);
    return source;
}

IEncodeAudioSource& GetStrokeCacheAudioSourcePerPosition()
{
    static CStrokeCacheAudioSource source(true);
    return source;
}
