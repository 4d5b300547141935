#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <atomic>
#include <memory>
#include <vector>

// Playback through PortAudio: the audio system, devices with capability tests, stream
// settings kept in the configuration ("/Audio/Common/", "/Audio/In/", "/Audio/Out/"), and
// streams whose callback is forwarded to one client object.
namespace Ostrel::Audio
{
class CStreamBase;

// PortAudio's 16-bit integer sample format, the format playback writes.
constexpr unsigned long SampleFormatInt16 = 8;

// One direction of a stream; after the direction the fields follow PortAudio's stream parameters.
struct SStreamParam
{
    explicit SStreamParam(int dir = 1) : direction(dir) {}

    int direction;   // 0 input, 1 output
    int device = -1; // PortAudio device index; -1 none
    int channels = 1;
    unsigned long sampleFormat = SampleFormatInt16;
    double suggestedLatency = 0.1; // seconds

    // Reads or writes entry `entry` under "/Audio/In/" or "/Audio/Out/". Load finds the device by
    // its stored name and host API name; no match gives -1.
    void Load(int entry);
    void Save(int entry) const;
    // The device's default high or low latency of this direction; nothing when the device is invalid.
    void ApplyLatencyMode(bool high);
};

class CStreamSpecBase
{
  public:
    virtual ~CStreamSpecBase() = default;
    // "Rate" and "Buffer" under "/Audio/Common/".
    virtual void Load();
    virtual void Save() const;

    double m_sampleRate = 44100.0;
    int m_bufferFrames = 0; // 0 leaves the size to PortAudio
};

class CStreamDuplexSpec : public CStreamSpecBase
{
  public:
    // The common keys, then input entry 0 and output entry 0.
    void Load() override;
    void Save() const override;

    SStreamParam m_input{0};
    SStreamParam m_output{1};
};

class CStreamDuplexSpecList : public CStreamSpecBase
{
  public:
    void Load() override;
    void Save() const override;
    void Add(const CStreamDuplexSpec& streamSpec);
    void Clear();
    size_t GetCount() const { return m_specs.size(); }
    const CStreamDuplexSpec& operator[](size_t i) const { return *m_specs[i]; }
    CStreamDuplexSpec& operator[](size_t i) { return *m_specs[i]; }

  private:
    std::vector<std::unique_ptr<CStreamDuplexSpec>> m_specs;
};

// One PortAudio device; an invalid index answers empty texts and false to every test.
class CDeviceInfo
{
  public:
    explicit CDeviceInfo(int index);
    int GetIndex() const { return m_index; }
    bool IsValid() const;
    wxString GetName() const;
    wxString GetHostApiName() const;
    bool HasChannels(int direction, int count) const;
    // Every channel of the direction in this format at the device's default rate.
    bool SupportsFormat(int direction, unsigned long sampleFormat) const;
    // Every channel of the direction in 16-bit format at this rate.
    bool SupportsRate(int direction, double rate) const;
    double GetDefaultLatency(int direction, bool high) const;

  private:
    int m_index;
};

// The audio system: PortAudio is initialised on first use and terminated when the process ends.
class CSession
{
  public:
    int GetDeviceCount() const;
    CDeviceInfo operator[](int index) const { return CDeviceInfo(index); }
    int GetInitResult() const { return m_initResult; }

  private:
    friend CSession& GetSession();
    CSession();
    int m_initResult;
};
CSession& GetSession();

// The code of the last failing PortAudio call.
int GetLastError();

// 0 when PortAudio supports the set directions and the rate together (also when none is set).
[[nodiscard]] int CheckFormat(const CStreamDuplexSpec& streamSpec);

// The client of a stream; its operations run on PortAudio's thread.
class ICallback
{
  public:
    virtual ~ICallback() = default;
    virtual void OnBuffer(CStreamBase* stream, const void* input, void* output, unsigned long frames) = 0;
    virtual void OnFinished(CStreamBase* stream) = 0;
    // Asked after each OnBuffer: true when the client has nothing more to play. The stream then
    // plays out what it holds and stops calling back (OnFinished follows), so that a finished
    // playback keeps no thread busy.
    virtual bool IsComplete() const { return false; }
};

class CStreamBase
{
  public:
    // Opens at once; IsOpen tells whether it worked. `handler` receives the input buffers as
    // events (may be null); it must outlive the stream.
    CStreamBase(const CStreamDuplexSpec& streamSpec, wxEvtHandler* handler, int eventId);
    virtual ~CStreamBase();
    CStreamBase(const CStreamBase&) = delete;
    CStreamBase& operator=(const CStreamBase&) = delete;

    bool IsOpen() const { return m_stream != nullptr; }
    // Also restarts a stream that stopped by itself because its client completed.
    [[nodiscard]] int Start();
    int Abort();
    [[nodiscard]] int Close();
    bool IsActive() const;
    // Returns the previous client. Safe while the stream runs.
    ICallback* SetCallback(ICallback* client);
    int GetSampleSize(int direction) const;
    int GetChannelCount(int direction) const;
    double GetSampleRate() const { return m_spec.m_sampleRate; }
    const CStreamDuplexSpec& GetSpec() const { return m_spec; }

    virtual void OnBuffer(const void* input, void* output, unsigned long frames);
    virtual void OnFinished();
    // PortAudio's thread: the client reports that it has nothing more to play.
    bool IsClientComplete() const;

  private:
    [[nodiscard]] int Open();

    void* m_stream = nullptr;
    CStreamDuplexSpec m_spec;
    wxEvtHandler* m_handler;
    int m_eventId;
    std::atomic<ICallback*> m_client{nullptr};
};

class CStreamDuplex : public CStreamBase
{
  public:
    using CStreamBase::CStreamBase;
};

// Null when the stream cannot be opened.
std::unique_ptr<CStreamDuplex> CreateDuplexStream(const CStreamDuplexSpec& streamSpec, int eventId,
                                                  wxEvtHandler* handler = nullptr);
// The first stored stream settings, or null when none is stored or PortAudio rejects it. Playback
// writes 16-bit samples, so the output is opened in that format whatever the settings hold.
std::unique_ptr<CStreamDuplex> CreateDefaultDuplexStream(wxEvtHandler* handler = nullptr);

// Input buffers of a stream, posted to the GUI thread; the queued copy owns its samples.
class CEvent : public wxEvent
{
  public:
    CEvent(int id, CStreamBase* stream, const void* input, unsigned long frames, size_t bytes);
    CEvent(const CEvent& other);
    wxEvent* Clone() const override { return new CEvent(*this); }
    CStreamBase* GetStream() const { return m_stream; }
    unsigned long GetFrames() const { return m_frames; }
    const void* GetSamples() const { return m_owned.empty() ? m_samples : m_owned.data(); }

  private:
    CStreamBase* m_stream;
    unsigned long m_frames;
    const void* m_samples;
    size_t m_bytes;
    std::vector<unsigned char> m_owned;
};

// Locale-independent numbers in the configuration.
double ReadConfigDouble(const wxString& key, double fallback);
void WriteConfigDouble(const wxString& key, double value);
} // namespace Ostrel::Audio

wxDECLARE_EVENT(wxEVT_AUDIO_STREAM, Ostrel::Audio::CEvent);
