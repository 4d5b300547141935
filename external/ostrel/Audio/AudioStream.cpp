/*
 * Runs audio streams on PortAudio and keeps their settings in the wxWidgets configuration.
 * Settings name a device by its name and host API, and loading turns that back into a device
 * index, with -1 for none. A stream opens in its constructor; after Start, PortAudio's callback
 * passes each buffer to the current client and posts recorded samples as events to a handler.
 * PortAudio must be initialised before it is used, so the functions that depend on it call
 * GetSession first. Failures of stream calls and format checks are kept for GetLastError.
 */
#include "Audio/AudioStream.h"

#include <cmath>

#include <wx/confbase.h>

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <portaudio.h>

#include <cstdlib>
#include <cstring>

wxDEFINE_EVENT(wxEVT_AUDIO_STREAM, Ostrel::Audio::CEvent);

namespace Ostrel::Audio
{
namespace
{
std::atomic<int> g_lastError{0};

// Passes the result through and remembers it only if it is an error. A later success does not
// clear it, so GetLastError tells of the latest recorded failure, not of the latest call.
int Check(PaError result)
{
    if (result != paNoError)
        g_lastError = result;
    return result;
}

wxString DirectionPath(int direction)
{
    return direction == 0 ? "/Audio/In/" : "/Audio/Out/";
}

// Entries of one direction share a config group and differ by a number of at least two digits:
// "Name" and 3 give Name_03.
wxString EntryKey(const char* name, int entry)
{
    return wxString::Format("%s_%02d", name, entry);
}

// Gives null for -1, the mark for no device, and for an index past the end. A failed
// Pa_GetDeviceCount is negative, so then every index is refused as well.
const PaDeviceInfo* DeviceInfo(int index)
{
    GetSession();
    if (index < 0 || index >= Pa_GetDeviceCount())
        return nullptr;
    return Pa_GetDeviceInfo(index);
}

int MaxChannels(const PaDeviceInfo* info, int direction)
{
    return direction == 0 ? info->maxInputChannels : info->maxOutputChannels;
}

// Asks about one direction alone, using the device's full channel count and its low latency. A
// format or rate that works only with fewer channels is therefore reported as unsupported.
bool Supports(int index, int direction, unsigned long format, double rate)
{
    const PaDeviceInfo* info = DeviceInfo(index);
    if (!info || MaxChannels(info, direction) < 1)
        return false;
    PaStreamParameters params{};
    params.device = index;
    params.channelCount = MaxChannels(info, direction);
    params.sampleFormat = format;
    params.suggestedLatency = direction == 0 ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    return Pa_IsFormatSupported(direction == 0 ? &params : nullptr, direction == 0 ? nullptr : &params, rate) ==
           paFormatIsSupported;
}

// The direction is not carried over; callers express it by passing the result as PortAudio's input
// or output argument.
PaStreamParameters ToPortAudio(const SStreamParam& param)
{
    PaStreamParameters p{};
    p.device = param.device;
    p.channelCount = param.channels;
    p.sampleFormat = param.sampleFormat;
    p.suggestedLatency = param.suggestedLatency;
    p.hostApiSpecificStreamInfo = nullptr;
    return p;
}

// Ends PortAudio when the program's static objects are destroyed. The flag is set only after a
// successful Pa_Initialize, because PortAudio expects no Pa_Terminate after a failed one.
struct SSessionTerminator
{
    ~SSessionTerminator()
    {
        if (initialised)
            Pa_Terminate();
    }
    bool initialised = false;
};
SSessionTerminator g_terminator;

// Runs on PortAudio's audio thread, with the stream object as user pointer. The client is asked
// for completion only after it has handled the buffer, and paComplete still lets the buffers
// already filled play out.
int PortAudioCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user)
{
    auto* stream = static_cast<CStreamBase*>(user);
    stream->OnBuffer(input, output, frames);
    return stream->IsClientComplete() ? paComplete : paContinue;
}

// PortAudio calls this once the stream has become inactive, whether the callback completed or the
// stream was stopped or aborted.
void PortAudioFinished(void* user)
{
    static_cast<CStreamBase*>(user)->OnFinished();
}

// Bytes of one sample of one channel. The interleaving flag is masked out first, so paFloat32 with
// paNonInterleaved still gives 4; an unknown format gives 0.
int SampleSize(unsigned long format)
{
    switch (format & ~static_cast<unsigned long>(paNonInterleaved))
    {
    case paFloat32:
    case paInt32:
        return 4;
    case paInt24:
        return 3;
    case paInt16:
        return 2;
    case paInt8:
    case paUInt8:
        return 1;
    default:
        return 0;
    }
}
} // namespace

// Parses the text with a decimal point whatever the user's locale is, matching WriteConfigDouble.
// The fallback is returned when there is no configuration, the key is missing or the text is not
// wholly a number, as with "44.1kHz".
double ReadConfigDouble(const wxString& key, double fallback)
{
    wxConfigBase* config = wxConfigBase::Get();
    wxString text;
    double value = fallback;
    // "nan", "inf" and their kin parse as numbers, but no setting may hold one (a NaN level or
    // rate would reach the player and the stream); a hand-edited file gets the default instead.
    if (config && config->Read(key, &text) && (!text.ToCDouble(&value) || !std::isfinite(value)))
        value = fallback;
    return value;
}

void WriteConfigDouble(const wxString& key, double value)
{
    if (wxConfigBase* config = wxConfigBase::Get())
        config->Write(key, wxString::FromCDouble(value));
}

namespace
{
// The variadic signature is the one ALSA's error handler type demands.
extern "C" void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

extern "C" void IgnoreJackMessage(const char*) {}

// While PortAudio looks for devices, the sound libraries below it report every card, plug-in and
// server they do not find on the terminal (dozens of lines on a machine without a sound card or a
// JACK server). They stay quiet unless VELLORIA_AUDIO_DIAGNOSTICS is set. The JACK client library
// is only there when PortAudio was built with it, so its functions are looked up, not linked.
int QuietSoundLibrariesThenInitialise()
{
    const char* diagnostics = std::getenv("VELLORIA_AUDIO_DIAGNOSTICS");
    // A variable that is set but empty counts as not set.
    if (!diagnostics || !*diagnostics)
    {
        // The handlers have to be in place before Pa_Initialize, since the device search happens
        // inside that call.
        snd_lib_error_set_handler(&IgnoreAlsaMessage);
        using SetJackHandler = void (*)(void (*)(const char*));
        for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
            if (auto* set = reinterpret_cast<SetJackHandler>(dlsym(RTLD_DEFAULT, name)))
                set(&IgnoreJackMessage);
    }
    return Pa_Initialize();
}
} // namespace

// Only a successful initialisation arms the terminator; m_initResult keeps the outcome either way.
CSession::CSession() : m_initResult(QuietSoundLibrariesThenInitialise())
{
    g_terminator.initialised = m_initResult == paNoError;
}

// The first call initialises PortAudio, and later calls return the same session. A failed
// initialisation is not tried again.
CSession& GetSession()
{
    static CSession session;
    return session;
}

// PortAudio reports an error as a negative count; turning it into 0 lets loops over the devices
// simply not run.
int CSession::GetDeviceCount() const
{
    const int count = Pa_GetDeviceCount();
    return count < 0 ? 0 : count;
}

int GetLastError()
{
    return g_lastError;
}

CDeviceInfo::CDeviceInfo(int index) : m_index(index) {}

bool CDeviceInfo::IsValid() const
{
    return DeviceInfo(m_index) != nullptr;
}

wxString CDeviceInfo::GetName() const
{
    const PaDeviceInfo* info = DeviceInfo(m_index);
    return info ? wxString::FromUTF8(info->name) : wxString();
}

wxString CDeviceInfo::GetHostApiName() const
{
    const PaDeviceInfo* info = DeviceInfo(m_index);
    if (!info)
        return wxString();
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    return api ? wxString::FromUTF8(api->name) : wxString();
}

// Asking for 1 channel tests whether the device can be used in this direction at all.
bool CDeviceInfo::HasChannels(int direction, int count) const
{
    const PaDeviceInfo* info = DeviceInfo(m_index);
    return info && MaxChannels(info, direction) >= count;
}

// The format is tried at the device's own default rate, so a yes does not cover other rates.
bool CDeviceInfo::SupportsFormat(int direction, unsigned long sampleFormat) const
{
    const PaDeviceInfo* info = DeviceInfo(m_index);
    return info && Supports(m_index, direction, sampleFormat, info->defaultSampleRate);
}

// The counterpart of SupportsFormat: the rate varies and the format is fixed at 16 bits.
bool CDeviceInfo::SupportsRate(int direction, double rate) const
{
    return Supports(m_index, direction, paInt16, rate);
}

double CDeviceInfo::GetDefaultLatency(int direction, bool high) const
{
    const PaDeviceInfo* info = DeviceInfo(m_index);
    if (!info)
        return 0.0;
    if (direction == 0)
        return high ? info->defaultHighInputLatency : info->defaultLowInputLatency;
    return high ? info->defaultHighOutputLatency : info->defaultLowOutputLatency;
}

// The direction must be set beforehand, as it selects the config group. Without a configuration
// the fields stay as they are.
void SStreamParam::Load(int entry)
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    // The current path belongs to the shared configuration object, so it is put back to the root
    // after the relative keys are read.
    config->SetPath(DirectionPath(direction));
    const wxString name = config->Read(EntryKey("Name", entry), "<no audio>");
    const wxString api = config->Read(EntryKey("API", entry), "");
    channels = static_cast<int>(config->ReadLong(EntryKey("Channels", entry), 1));
    sampleFormat = static_cast<unsigned long>(config->ReadLong(EntryKey("Format", entry), 8));
    suggestedLatency = ReadConfigDouble(EntryKey("LatencyTime", entry), 0.1);
    config->SetPath("/");
    // The device is searched for by name and host API because PortAudio's indexes can change when
    // devices come or go. The first match with at least one channel in this direction wins;
    // without a match -1 remains.
    device = -1;
    CSession& session = GetSession();
    for (int i = 0; i < session.GetDeviceCount(); ++i)
    {
        const CDeviceInfo info = session[i];
        if (info.HasChannels(direction, 1) && info.GetName() == name && info.GetHostApiName() == api)
        {
            device = i;
            break;
        }
    }
}

// Writes the names Load searches by instead of the index. Device -1 is stored with placeholder
// names, so that a later Load normally ends at -1 again.
void SStreamParam::Save(int entry) const
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    const CDeviceInfo info(device);
    const bool none = device == -1;
    config->SetPath(DirectionPath(direction));
    config->Write(EntryKey("Name", entry), none ? wxString("<no device>") : info.GetName());
    config->Write(EntryKey("API", entry), none ? wxString("---") : info.GetHostApiName());
    config->Write(EntryKey("Channels", entry), channels);
    config->Write(EntryKey("Format", entry), static_cast<long>(sampleFormat));
    WriteConfigDouble(EntryKey("LatencyTime", entry), suggestedLatency);
    config->SetPath("/");
}

// An unknown device leaves the latency unchanged instead of setting it to the 0.0 that
// GetDefaultLatency would return.
void SStreamParam::ApplyLatencyMode(bool high)
{
    const CDeviceInfo info(device);
    if (info.IsValid())
        suggestedLatency = info.GetDefaultLatency(direction, high);
}

void CStreamSpecBase::Load()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    config->SetPath("/Audio/Common/");
    m_sampleRate = ReadConfigDouble("Rate", 44100.0);
    m_bufferFrames = static_cast<int>(config->ReadLong("Buffer", 0));
    config->SetPath("/");
}

void CStreamSpecBase::Save() const
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    config->SetPath("/Audio/Common/");
    WriteConfigDouble("Rate", m_sampleRate);
    config->Write("Buffer", m_bufferFrames);
    config->SetPath("/");
}

// A single duplex setting uses entry 0 of both directions.
void CStreamDuplexSpec::Load()
{
    CStreamSpecBase::Load();
    m_input.Load(0);
    m_output.Load(0);
}

void CStreamDuplexSpec::Save() const
{
    CStreamSpecBase::Save();
    m_input.Save(0);
    m_output.Save(0);
}

void CStreamDuplexSpecList::Load()
{
    // Cleared before the configuration is looked for, so without one the list ends up empty rather
    // than stale.
    Clear();
    CStreamSpecBase::Load();
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    const long inputs = config->ReadLong("/Audio/In/InCnt", 0);
    const long outputs = config->ReadLong("/Audio/Out/OutCnt", 0);
    // Exactly one input and one output are joined into one duplex stream. Any other mix gives one
    // single-direction setting per entry, inputs first: 2 inputs and 1 output make 3 settings.
    if (inputs == 1 && outputs == 1)
    {
        auto streamSpec = std::make_unique<CStreamDuplexSpec>();
        streamSpec->m_sampleRate = m_sampleRate;
        streamSpec->m_bufferFrames = m_bufferFrames;
        streamSpec->m_input.Load(0);
        streamSpec->m_output.Load(0);
        m_specs.push_back(std::move(streamSpec));
        return;
    }
    for (long i = 0; i < inputs; ++i)
    {
        auto streamSpec = std::make_unique<CStreamDuplexSpec>();
        streamSpec->m_sampleRate = m_sampleRate;
        streamSpec->m_bufferFrames = m_bufferFrames;
        streamSpec->m_input.Load(static_cast<int>(i));
        // Device -1 keeps this direction out of the stream when it is opened, and 0 channels keep
        // Save from writing an entry for it.
        streamSpec->m_output.device = -1;
        streamSpec->m_output.channels = 0;
        m_specs.push_back(std::move(streamSpec));
    }
    for (long i = 0; i < outputs; ++i)
    {
        auto streamSpec = std::make_unique<CStreamDuplexSpec>();
        streamSpec->m_sampleRate = m_sampleRate;
        streamSpec->m_bufferFrames = m_bufferFrames;
        streamSpec->m_output.Load(static_cast<int>(i));
        streamSpec->m_input.device = -1;
        streamSpec->m_input.channels = 0;
        m_specs.push_back(std::move(streamSpec));
    }
}

void CStreamDuplexSpecList::Save() const
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    // Works on a copy because this method is const. The rate comes from the first setting if there
    // is one, while the buffer size stays the list's own.
    CStreamSpecBase copy = *this;
    if (!m_specs.empty())
        copy.m_sampleRate = m_specs.front()->m_sampleRate;
    copy.CStreamSpecBase::Save();
    long inputs = 0, outputs = 0;
    for (const auto& streamSpec : m_specs)
    {
        inputs += streamSpec->m_input.device != -1;
        outputs += streamSpec->m_output.device != -1;
    }
    config->Write("/Audio/In/InCnt", inputs);
    config->Write("/Audio/Out/OutCnt", outputs);
    // Each direction has its own numbering: two input settings followed by an output setting are
    // saved as input entries 0 and 1 and output entry 0.
    int inputEntry = 0, outputEntry = 0;
    for (const auto& streamSpec : m_specs)
    {
        if (streamSpec->m_input.channels >= 1)
            streamSpec->m_input.Save(inputEntry++);
        if (streamSpec->m_output.channels >= 1)
            streamSpec->m_output.Save(outputEntry++);
    }
}

void CStreamDuplexSpecList::Add(const CStreamDuplexSpec& streamSpec)
{
    m_specs.push_back(std::make_unique<CStreamDuplexSpec>(streamSpec));
}

void CStreamDuplexSpecList::Clear()
{
    m_specs.clear();
}

// Tests both directions together, as a duplex device may support each alone but not the pair. With
// no device at all there is nothing to test and the answer is paNoError; a refusal is recorded for
// GetLastError.
int CheckFormat(const CStreamDuplexSpec& streamSpec)
{
    GetSession();
    const bool hasInput = streamSpec.m_input.device != -1;
    const bool hasOutput = streamSpec.m_output.device != -1;
    if (!hasInput && !hasOutput)
        return paNoError;
    const PaStreamParameters input = ToPortAudio(streamSpec.m_input);
    const PaStreamParameters output = ToPortAudio(streamSpec.m_output);
    const PaError result =
        Pa_IsFormatSupported(hasInput ? &input : nullptr, hasOutput ? &output : nullptr, streamSpec.m_sampleRate);
    return Check(result == paFormatIsSupported ? paNoError : result);
}

CStreamBase::CStreamBase(const CStreamDuplexSpec& streamSpec, wxEvtHandler* handler, int eventId)
    : m_spec(streamSpec), m_handler(handler), m_eventId(eventId)
{
    // A stream that did not open stays closed; its owner asks IsOpen (and GetLastError says why).
    static_cast<void>(Open());
}

CStreamBase::~CStreamBase()
{
    // PortAudio holds this object as the callback's user pointer, so the stream has to be closed
    // before the object goes away.
    static_cast<void>(Close()); // nobody is left to tell
}

int CStreamBase::Open()
{
    GetSession();
    const bool hasInput = m_spec.m_input.device != -1;
    const bool hasOutput = m_spec.m_output.device != -1;
    const PaStreamParameters input = ToPortAudio(m_spec.m_input);
    const PaStreamParameters output = ToPortAudio(m_spec.m_output);
    PaStream* stream = nullptr;
    // A null parameter pointer leaves that direction out. A buffer size of 0 or less lets
    // PortAudio choose, possibly with a different frame count in each callback.
    const PaError result = Pa_OpenStream(
        &stream, hasInput ? &input : nullptr, hasOutput ? &output : nullptr, m_spec.m_sampleRate,
        m_spec.m_bufferFrames > 0 ? static_cast<unsigned long>(m_spec.m_bufferFrames) : paFramesPerBufferUnspecified,
        paNoFlag, &PortAudioCallback, this);
    if (result != paNoError)
    {
        if (stream)
            Pa_CloseStream(stream);
        return Check(result);
    }
    m_stream = stream;
    // PortAudio accepts this callback only while the stream is stopped, so it is set here, between
    // opening and starting.
    Pa_SetStreamFinishedCallback(m_stream, &PortAudioFinished);
    return paNoError;
}

int CStreamBase::Start()
{
    if (!m_stream)
        return Check(paBadStreamPtr);
    // A stream whose callback completed is neither active nor stopped: it must be stopped before
    // it can start again.
    if (Pa_IsStreamStopped(m_stream) == 0 && Pa_IsStreamActive(m_stream) == 0)
        Pa_AbortStream(m_stream);
    return Check(Pa_StartStream(m_stream));
}

// Stops at once and discards buffers not yet played. A stream already stopped counts as success,
// where PortAudio itself would report an error.
int CStreamBase::Abort()
{
    if (!m_stream)
        return Check(paBadStreamPtr);
    if (Pa_IsStreamStopped(m_stream) == 1)
        return paNoError;
    return Check(Pa_AbortStream(m_stream));
}

int CStreamBase::Close()
{
    if (!m_stream)
        return paNoError;
    PaStream* stream = m_stream;
    // Cleared before the call, so the stream counts as closed even if PortAudio reports a failure,
    // and a second Close does nothing.
    m_stream = nullptr;
    return Check(Pa_CloseStream(stream));
}

// Pa_IsStreamActive can also return a negative error code, hence the comparison with 1: an error
// counts as not active.
bool CStreamBase::IsActive() const
{
    return m_stream && Pa_IsStreamActive(m_stream) == 1;
}

// Swaps the client in one atomic step and returns the previous one; null detaches it. A callback
// under way keeps the pointer it has already loaded, so the previous client must outlive that
// callback.
ICallback* CStreamBase::SetCallback(ICallback* client)
{
    return m_client.exchange(client);
}

int CStreamBase::GetSampleSize(int direction) const
{
    return SampleSize(direction == 0 ? m_spec.m_input.sampleFormat : m_spec.m_output.sampleFormat);
}

int CStreamBase::GetChannelCount(int direction) const
{
    return direction == 0 ? m_spec.m_input.channels : m_spec.m_output.channels;
}

void CStreamBase::OnBuffer(const void* input, void* output, unsigned long frames)
{
    if (ICallback* client = m_client.load())
        client->OnBuffer(this, input, output, frames);
    if (m_handler && input)
    {
        // One frame holds a sample for each channel: 256 frames of 16-bit stereo are 2 * 2 * 256 =
        // 1024 bytes.
        const size_t bytes = static_cast<size_t>(GetSampleSize(0)) * static_cast<size_t>(GetChannelCount(0)) * frames;
        // The event only points into PortAudio's buffer, which is valid during this callback.
        // AddPendingEvent queues a clone for the handler's thread, and the copy constructor gives
        // that clone its own samples.
        CEvent event(m_eventId, this, input, frames, bytes);
        m_handler->AddPendingEvent(event);
    }
}

// Without a client the answer is false, so the stream keeps running until it is stopped or
// aborted.
bool CStreamBase::IsClientComplete() const
{
    const ICallback* client = m_client.load();
    return client && client->IsComplete();
}

void CStreamBase::OnFinished()
{
    if (ICallback* client = m_client.load())
        client->OnFinished(this);
}

// Returns an opened but not yet started stream, or null if opening failed; the reason is then in
// GetLastError.
std::unique_ptr<CStreamDuplex> CreateDuplexStream(const CStreamDuplexSpec& streamSpec, int eventId,
                                                  wxEvtHandler* handler)
{
    auto stream = std::make_unique<CStreamDuplex>(streamSpec, handler, eventId);
    if (!stream->IsOpen())
        return nullptr;
    return stream;
}

std::unique_ptr<CStreamDuplex> CreateDefaultDuplexStream(wxEvtHandler* handler)
{
    CStreamDuplexSpecList list;
    list.Load();
    if (list.GetCount() == 0)
        return nullptr;
    // Only the first setting is used. It is copied so the output format can be forced to 16 bits,
    // and the changed setting is checked before a stream is opened with it; the input format stays
    // as configured.
    CStreamDuplexSpec streamSpec = list[0];
    streamSpec.m_output.sampleFormat = SampleFormatInt16;
    if (CheckFormat(streamSpec) != paNoError)
        return nullptr;
    return CreateDuplexStream(streamSpec, -1, handler);
}

// Borrows the samples without copying them, so an event built this way is good only as long as the
// caller's buffer.
CEvent::CEvent(int id, CStreamBase* stream, const void* input, unsigned long frames, size_t bytes)
    : wxEvent(id, wxEVT_AUDIO_STREAM), m_stream(stream), m_frames(frames), m_samples(input), m_bytes(bytes)
{
}

// Takes the samples into m_owned, so the copy outlives the audio buffer. They are read through
// GetSamples because m_samples is null in an event that is itself a copy.
CEvent::CEvent(const CEvent& other)
    : wxEvent(other), m_stream(other.m_stream), m_frames(other.m_frames), m_samples(nullptr), m_bytes(other.m_bytes)
{
    const auto* bytes = static_cast<const unsigned char*>(other.GetSamples());
    if (bytes)
        m_owned.assign(bytes, bytes + m_bytes);
}
} // namespace Ostrel::Audio
