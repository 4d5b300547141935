#pragma once

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

// The decoded samples of audio files in pages of PageFrames frames: page k holds the file's frames
// k x PageFrames .. (k + 1) x PageFrames - 1 (fewer at the file's end), channels interleaved, as
// floats. A page is decoded once while anyone holds it and shared by every stroke buffer that spans
// it, so that the strokes cut from a file and the file's whole-file stroke keep one copy of its
// samples between them; a buffer holds only the pages of its region, so what it keeps alive stays
// within a page of its own size at each end.
//
// Pages are decoded only when they fit in the memory the system has available (or the limit a test
// sets); otherwise the request is refused with a text that says so. A file is known by its path, its
// size and its modification time: a file changed on disk is decoded anew.
//
// Thread-safe (one lock around the registry and the decoding).
class CAudioPages
{
  public:
    static constexpr int PageShift = 16;
    static constexpr int64_t PageFrames = int64_t(1) << PageShift;

    struct SPage
    {
        std::unique_ptr<float[]> samples; // frames x channels
        int64_t frames = 0;               // frames held: PageFrames but at the file's end or a read failure
        float peak = 0.0f;                // the largest magnitude of its samples (not a number left out)
    };
    using PagePtr = std::shared_ptr<const SPage>;

    struct SFormat
    {
        int channels = 0;
        int bits = 0;
        int rate = 0;
        int formatTag = 0;  // 1 integer PCM, 3 IEEE float
        int64_t frames = 0; // whole frames of the data chunk
    };

    // The format of the file at path, decoding nothing; false, with the reason for the user, when it
    // does not open as WAVE or its encoding cannot be read.
    [[nodiscard]] static bool ReadFormat(const wxString& path, SFormat& format, wxString& problem);
    enum class EAcquired
    {
        Held,        // the pages are held
        Unreadable,  // the file does not open as WAVE or its encoding cannot be read
        OutOfMemory, // the pages that no one holds do not fit in memory
    };
    // The pages that hold file frames [first, end) of the file at path (first >= 0, end clipped to
    // the file), decoding those that no one holds: pages[i] is page first / PageFrames + i. Decoding
    // stops at the first page the file does not fill (its later frames cannot be read), so the list
    // may end early. Unless they are held, `problem` gives the reason for the user.
    [[nodiscard]] static EAcquired Acquire(const wxString& path, int64_t first, int64_t end, SFormat& format,
                                           std::vector<PagePtr>& pages, wxString& problem);

    // The files whose pages were refused for want of memory since the last call, each as "<path>:
    // <reason>", once; for a report after an operation that loads many (opening a project).
    static std::vector<wxString> TakeRefusals();

    // The most bytes that newly decoded pages may take; a negative value (the default) uses what the
    // system has available. For tests.
    static void SetMemoryLimit(int64_t bytes);
    // The bytes that new pages may take now.
    static int64_t GetMemoryAvailable();

    // While a batch lives, what the system has available is read once, when the first request needs
    // it; later requests take that figure less what was decoded since. A file's size and time are
    // looked at once as well: it counts as unchanged for the rest of the batch. An operation that
    // loads many strokes (opening a project) runs in one: reading the figure or the file's state costs
    // more than a stroke whose pages are held already. Batches nest; GUI thread.
    class CBatch
    {
      public:
        CBatch();
        ~CBatch();
        CBatch(const CBatch&) = delete;
        CBatch& operator=(const CBatch&) = delete;
    };
    // Where the system's figure comes from (bytes, -1 when unknown); null restores the system's own.
    // For tests that count how often it is read.
    static void SetAvailableMemorySource(int64_t (*source)());
    // Bytes held in pages now, over every file (for tests and the memory report).
    static int64_t GetBytesHeld();
};
