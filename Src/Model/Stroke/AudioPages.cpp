#include "Model/Stroke/AudioPages.h"

#include "Model/Stroke/SampleScan.h"
#include "Model/Stroke/detail/AvailableMemory.h"
#include "RIFF/WaveFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <new>

namespace
{
// What the rest of the program keeps free beside the samples: the graphs' summaries, the encoder's
// copy of one stroke, the window.
constexpr int64_t Reserve = 256LL << 20;

struct SIdentity
{
    int64_t size = -1;
    int64_t modified = -1; // nanoseconds
    bool operator==(const SIdentity&) const = default;
};

struct SEntry
{
    SIdentity identity;
    int batch = 0; // the batch in which the identity was last found unchanged; 0 for none
    CAudioPages::SFormat format;
    std::vector<std::weak_ptr<const CAudioPages::SPage>> pages;
};

std::mutex g_lock;
std::map<wxString, SEntry> g_files;
int64_t g_limit = -1;
std::vector<wxString> g_refusals;
std::atomic<int64_t> g_held{0};
int64_t (*g_availableSource)() = AvailableMemoryBytes;
// The open batches; the system's figure and the bytes held when it was read (-2: not read yet).
int g_batches = 0;
int g_batchSerial = 0; // numbers the outermost batches from 1
int64_t g_batchFigure = -2;
int64_t g_batchHeld = 0;

// The bytes new pages may take. Under the lock.
int64_t AvailableLocked()
{
    if (g_limit >= 0)
        return std::max<int64_t>(0, g_limit - g_held);
    int64_t available = 0;
    if (g_batches > 0)
    {
        if (g_batchFigure == -2)
        {
            g_batchFigure = g_availableSource();
            g_batchHeld = g_held;
        }
        available = g_batchFigure < 0 ? -1 : std::max<int64_t>(0, g_batchFigure - (g_held - g_batchHeld));
    }
    else
        available = g_availableSource();
    return available < 0 ? INT64_MAX : std::max<int64_t>(0, available - Reserve);
}

bool IdentityOf(const wxString& path, SIdentity& identity)
{
    struct stat info = {};
    if (::stat(path.fn_str(), &info) != 0)
        return false;
    identity.size = info.st_size;
    identity.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

// Opens the file and reads its format into the entry; the reason for the user when it cannot be read.
bool ReadFormat(Ostrel::RIFF::CWaveFile& file, CAudioPages::SFormat& format, wxString& problem)
{
    if (!file.IsOpen())
    {
        problem = Ostrel::RIFF::WaveErrorText(file.GetError());
        return false;
    }
    if (!file.IsReadable())
    {
        problem = file.GetEncodingProblem();
        return false;
    }
    format.channels = file.GetChannels();
    format.bits = file.GetBitsPerSample();
    format.rate = file.GetSampleRate();
    format.formatTag = file.GetFormatTag();
    format.frames = file.GetFrameCount();
    return true;
}

wxString Megabytes(int64_t bytes)
{
    return wxString::Format("%lld MB", static_cast<long long>((bytes + (1 << 20) - 1) >> 20));
}

CAudioPages::PagePtr NewPage(int64_t frames, int channels)
{
    const int64_t bytes = frames * channels * static_cast<int64_t>(sizeof(float));
    auto* page = new CAudioPages::SPage();
    page->samples.reset(new float[static_cast<size_t>(frames * channels)]);
    g_held += bytes;
    return CAudioPages::PagePtr(page,
                                [bytes](const CAudioPages::SPage* p)
                                {
                                    g_held -= bytes;
                                    delete p;
                                });
}

// The registry's entry of the file, made anew when the file is new or changed on disk (the pages of
// the old content stay with those who hold them); null with the reason when it cannot be read. The
// file is opened only then, into `file`. Under the lock.
SEntry* FindEntry(const wxString& path, std::unique_ptr<Ostrel::RIFF::CWaveFile>& file, wxString& problem)
{
    // Within a batch a file looked at once is taken as unchanged: its many strokes need no look each.
    if (g_batches > 0)
        if (const auto found = g_files.find(path); found != g_files.end() && found->second.batch == g_batchSerial)
            return &found->second;
    const int batch = g_batches > 0 ? g_batchSerial : 0;
    SIdentity identity;
    if (!IdentityOf(path, identity))
    {
        problem = Ostrel::RIFF::WaveErrorText(Ostrel::RIFF::EWaveError::OpenFailed);
        return nullptr;
    }
    SEntry& entry = g_files[path];
    if (entry.identity == identity)
    {
        entry.batch = batch;
        return &entry;
    }
    entry = SEntry();
    file = std::make_unique<Ostrel::RIFF::CWaveFile>(path);
    if (!ReadFormat(*file, entry.format, problem))
    {
        g_files.erase(path);
        return nullptr;
    }
    entry.identity = identity;
    entry.batch = batch;
    entry.pages.resize(
        static_cast<size_t>((entry.format.frames + CAudioPages::PageFrames - 1) >> CAudioPages::PageShift));
    return &entry;
}
} // namespace

int64_t CAudioPages::GetMemoryAvailable()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return AvailableLocked();
}

CAudioPages::CBatch::CBatch()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_batches++ == 0)
        ++g_batchSerial;
}

CAudioPages::CBatch::~CBatch()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (--g_batches == 0)
        g_batchFigure = -2;
}

void CAudioPages::SetAvailableMemorySource(int64_t (*source)())
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_availableSource = source ? source : AvailableMemoryBytes;
}

void CAudioPages::SetMemoryLimit(int64_t bytes)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_limit = bytes;
}

int64_t CAudioPages::GetBytesHeld()
{
    return g_held;
}

std::vector<wxString> CAudioPages::TakeRefusals()
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<wxString> refusals;
    refusals.swap(g_refusals);
    return refusals;
}

bool CAudioPages::ReadFormat(const wxString& path, SFormat& format, wxString& problem)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::unique_ptr<Ostrel::RIFF::CWaveFile> file;
    const SEntry* entry = FindEntry(path, file, problem);
    if (!entry)
        return false;
    format = entry->format;
    return true;
}

CAudioPages::EAcquired CAudioPages::Acquire(const wxString& path, int64_t first, int64_t end, SFormat& format,
                                            std::vector<PagePtr>& pages, wxString& problem)
{
    pages.clear();
    std::lock_guard<std::mutex> lock(g_lock);
    std::unique_ptr<Ostrel::RIFF::CWaveFile> file;
    SEntry* found = FindEntry(path, file, problem);
    if (!found)
        return EAcquired::Unreadable;
    SEntry& entry = *found;
    format = entry.format;
    const int channels = format.channels;
    first = std::clamp<int64_t>(first, 0, format.frames);
    end = std::clamp<int64_t>(end, first, format.frames);
    if (first == end)
        return EAcquired::Held;
    const int64_t firstPage = first >> PageShift;
    const int64_t lastPage = (end - 1) >> PageShift;
    // What the pages that no one holds will take.
    int64_t bytes = 0;
    for (int64_t k = firstPage; k <= lastPage; ++k)
        if (entry.pages[static_cast<size_t>(k)].expired())
            bytes +=
                std::min(PageFrames, format.frames - (k << PageShift)) * channels * static_cast<int64_t>(sizeof(float));
    const int64_t available = AvailableLocked();
    if (bytes > available)
    {
        problem = wxString::Format("There is not enough memory for its samples: they need %s and %s are available.",
                                   Megabytes(bytes), Megabytes(available));
        const wxString refusal = path + ": " + problem;
        if (std::find(g_refusals.begin(), g_refusals.end(), refusal) == g_refusals.end())
            g_refusals.push_back(refusal);
        return EAcquired::OutOfMemory;
    }
    int64_t position = -1;
    for (int64_t k = firstPage; k <= lastPage; ++k)
    {
        PagePtr page = entry.pages[static_cast<size_t>(k)].lock();
        if (!page)
        {
            if (!file)
                file = std::make_unique<Ostrel::RIFF::CWaveFile>(path);
            const int64_t frames = std::min(PageFrames, format.frames - (k << PageShift));
            try
            {
                page = NewPage(frames, channels);
            }
            catch (const std::bad_alloc&)
            {
                pages.clear();
                problem = "There is not enough memory for its samples.";
                return EAcquired::OutOfMemory;
            }
            const bool isPlaced = position == (k << PageShift) || file->SeekFrame(k << PageShift);
            auto* filled = const_cast<SPage*>(page.get());
            filled->frames = isPlaced ? std::max<int64_t>(0, file->ReadFloatFrames(filled->samples.get(), frames)) : 0;
            filled->peak = SampleScan::MaxMagnitude(filled->samples.get(), filled->frames * channels);
            position = (k << PageShift) + filled->frames;
            if (filled->frames == 0)
                break;
            entry.pages[static_cast<size_t>(k)] = page;
        }
        pages.push_back(page);
        if (page->frames < std::min(PageFrames, format.frames - (k << PageShift)))
            break;
    }
    return EAcquired::Held;
}
