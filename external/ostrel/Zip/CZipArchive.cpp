#include "Zip/CZipArchive.h"

#include "FileSystem/FileSystem.h"
#include "Zip/IZip.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Ostrel::Zip
{
namespace
{
constexpr size_t ZipChunkBytes = 65536;
// One byte less than the zip buffer: the entry's end is then met inside a read, never exactly
// at a chunk boundary with a read of zero bytes pending.
constexpr size_t UnzipChunkBytes = 65535;

std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

double Percent(uint64_t done, uint64_t total)
{
    // A damaged archive may hold more data than its directory declares: never above 100.
    if (total == 0 || done >= total)
        return 100.0;
    return static_cast<double>(done) / static_cast<double>(total) * 100.0;
}

// Removes the temporary archive unless it was renamed into place.
class CTemporaryFile
{
  public:
    explicit CTemporaryFile(std::string path) : m_path(std::move(path)) {}
    ~CTemporaryFile()
    {
        if (!m_isKept)
            ::unlink(m_path.c_str());
    }
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;
    void Keep() { m_isKept = true; }

  private:
    std::string m_path;
    bool m_isKept = false;
};

class CFileDescriptor
{
  public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() { Close(); }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }
    bool Close()
    {
        if (m_fd < 0)
            return true;
        const bool isClosed = ::close(m_fd) == 0;
        m_fd = -1;
        return isClosed;
    }

  private:
    int m_fd;
};

// Repeats a read or write until all bytes are moved: step(data, count) moves some of them and
// returns how many, or -1 with errno (EINTR retries).
template <class Bytes, class Step> bool MoveAll(Bytes* data, size_t count, Step step)
{
    while (count > 0)
    {
        const ssize_t moved = step(data, count);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        data += moved;
        count -= static_cast<size_t>(moved);
    }
    return true;
}

bool WriteAll(int fd, const char* data, size_t count)
{
    return MoveAll(data, count, [fd](const char* at, size_t left) { return ::write(fd, at, left); });
}

// Creates each folder of `relative` below `root`, refusing a component that exists as anything
// but a real folder (a symbolic link could lead out of the destination).
bool MakeFoldersBelow(const std::string& root, const std::string& relative)
{
    std::string path = root;
    size_t start = 0;
    while (start < relative.size())
    {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        path += '/';
        path.append(relative, start, end - start);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0)
        {
            if (!S_ISDIR(st.st_mode))
                return false;
        }
        else if (::mkdir(path.c_str(), 0777) != 0)
            return false;
        start = end + 1;
    }
    return true;
}

// The seconds an entry's extra field adds to its zip time: a decimal number above 0, else 0.
long ExtraSeconds(const wxZipEntry& entry)
{
    const char* extra = entry.GetExtra();
    const size_t length = entry.GetExtraLen();
    if (!extra || length == 0 || length > 9)
        return 0;
    long seconds = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (extra[i] < '0' || extra[i] > '9')
            return 0;
        seconds = seconds * 10 + (extra[i] - '0');
    }
    return seconds;
}

uint16_t U16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t U32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Zip format constants: record signatures, fixed record sizes, flags and methods.
constexpr uint32_t EndRecordSignature = 0x06054b50;
constexpr uint32_t CentralHeaderSignature = 0x02014b50;
constexpr uint32_t LocalHeaderSignature = 0x04034b50;
constexpr size_t EndRecordBytes = 22;
constexpr size_t MaxCommentBytes = 65535;
constexpr size_t CentralHeaderBytes = 46;
constexpr size_t LocalHeaderBytes = 30;
constexpr uint16_t EncryptedFlag = 0x0001;
constexpr uint16_t SizesFollowFlag = 0x0008; // CRC and sizes in a descriptor after the data
constexpr uint16_t StrongEncryptionFlag = 0x0040;
constexpr uint16_t Utf8NameFlag = 0x0800;
constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflated = 8;
// Files are written readable by everyone, as the instrument files they are; the umask applies on
// extraction by other tools.
constexpr int EntryMode = 0644;

constexpr double BytesPerMB = 1048576.0;

struct SRawEntry
{
    std::string m_name; // the stored bytes
    uint16_t m_flags = 0;
    uint16_t m_method = 0;
    uint32_t m_crc = 0;
    uint32_t m_compressedSize = 0;
    uint32_t m_size = 0;
    uint32_t m_localOffset = 0;
};

bool ReadAt(wxFFileInputStream& file, wxFileOffset offset, std::vector<unsigned char>& bytes)
{
    if (file.SeekI(offset) != offset)
        return false;
    file.Read(bytes.data(), bytes.size());
    return file.LastRead() == bytes.size();
}

// Reads the names as the central directory stores them, before any conversion: the toolkit's
// stream quietly drops a leading "/" or drive, which would hide an absolute name. False for an
// archive whose end record or directory is missing, cut short or beyond the file.
bool ReadCentralDirectory(wxFFileInputStream& file, std::vector<SRawEntry>& entries)
{
    const wxFileOffset length = file.GetLength();
    if (length < static_cast<wxFileOffset>(EndRecordBytes))
        return false;
    const size_t tail = static_cast<size_t>(std::min<wxFileOffset>(length, EndRecordBytes + MaxCommentBytes));
    std::vector<unsigned char> end(tail);
    if (!ReadAt(file, length - static_cast<wxFileOffset>(tail), end))
        return false;
    size_t record = tail - EndRecordBytes + 1;
    do
        --record;
    while (record > 0 && U32(&end[record]) != EndRecordSignature);
    if (U32(&end[record]) != EndRecordSignature)
        return false;
    const uint16_t count = U16(&end[record + 10]);
    const uint32_t size = U32(&end[record + 12]);
    const uint32_t offset = U32(&end[record + 16]);
    if (static_cast<wxFileOffset>(offset) + size > length - static_cast<wxFileOffset>(tail - record))
        return false;
    std::vector<unsigned char> directory(size);
    if (size > 0 && !ReadAt(file, offset, directory))
        return false;
    size_t at = 0;
    for (uint16_t i = 0; i < count; ++i)
    {
        if (size - at < CentralHeaderBytes || U32(&directory[at]) != CentralHeaderSignature)
            return false;
        const size_t nameBytes = U16(&directory[at + 28]);
        const size_t rest = nameBytes + U16(&directory[at + 30]) + U16(&directory[at + 32]);
        if (size - at - CentralHeaderBytes < rest)
            return false;
        SRawEntry entry;
        entry.m_flags = U16(&directory[at + 8]);
        entry.m_method = U16(&directory[at + 10]);
        entry.m_crc = U32(&directory[at + 16]);
        entry.m_compressedSize = U32(&directory[at + 20]);
        entry.m_size = U32(&directory[at + 24]);
        entry.m_localOffset = U32(&directory[at + 42]);
        entry.m_name.assign(reinterpret_cast<const char*>(&directory[at + CentralHeaderBytes]), nameBytes);
        entries.push_back(entry);
        at += CentralHeaderBytes + rest;
    }
    return true;
}

wxMBConv& LegacyNameConversion()
{
    // Names without the UTF-8 flag come from the Windows code page of the instrument's files.
    static wxCSConv conversion(wxFONTENCODING_CP1252);
    return conversion;
}

wxString Megabytes(uint64_t bytes)
{
    return wxString::Format("%.1f MB", static_cast<double>(bytes) / BytesPerMB);
}

// CRC-32 of the zip format (reflected polynomial 0xEDB88320), for the entries read here without the
// toolkit's stream.
class CCrc32
{
  public:
    void Add(const char* data, size_t count)
    {
        static const std::array<uint32_t, 256> table = []
        {
            std::array<uint32_t, 256> values{};
            for (uint32_t i = 0; i < values.size(); ++i)
            {
                uint32_t c = i;
                for (int bit = 0; bit < 8; ++bit)
                    c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                values[i] = c;
            }
            return values;
        }();
        for (size_t i = 0; i < count; ++i)
            m_crc = table[(m_crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (m_crc >> 8);
    }
    uint32_t Get() const { return ~m_crc; }

  private:
    uint32_t m_crc = 0xFFFFFFFFu;
};

// The archive's file, seekable, keeping the errno of a failed write so that the text can say why
// (a full disk above all).
class CFileOutput : public wxOutputStream
{
  public:
    explicit CFileOutput(int fd) : m_fd(fd) {}
    int GetErrno() const { return m_errno; }
    // Seekable, so that the zip stream writes each entry's sizes into its header instead of after
    // its data.
    bool IsSeekable() const override { return true; }
    wxFileOffset GetLength() const override
    {
        struct stat st;
        return ::fstat(m_fd, &st) == 0 ? static_cast<wxFileOffset>(st.st_size) : wxInvalidOffset;
    }

  protected:
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        if (Ostrel::Zip::WriteAll(m_fd, static_cast<const char*>(buffer), size))
            return size;
        m_errno = errno;
        m_lasterror = wxSTREAM_WRITE_ERROR;
        return 0;
    }
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override
    {
        const int whence = mode == wxFromStart ? SEEK_SET : mode == wxFromCurrent ? SEEK_CUR : SEEK_END;
        const off_t at = ::lseek(m_fd, static_cast<off_t>(pos), whence);
        return at < 0 ? wxInvalidOffset : static_cast<wxFileOffset>(at);
    }
    wxFileOffset OnSysTell() const override
    {
        const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
        return at < 0 ? wxInvalidOffset : static_cast<wxFileOffset>(at);
    }

  private:
    int m_fd;
    int m_errno = 0;
};

// The zip date and time fields of a time within the zip range, in local time: the date in the high
// half (years from 1980, month, day), the time of day in the low half (seconds halved).
uint32_t DosDateTime(const wxDateTime& time)
{
    const wxDateTime::Tm tm = time.GetTm();
    const uint32_t date = static_cast<uint32_t>(tm.year - 1980) << 9 | static_cast<uint32_t>(tm.mon + 1) << 5 | tm.mday;
    const uint32_t clock = static_cast<uint32_t>(tm.hour) << 11 | static_cast<uint32_t>(tm.min) << 5 | tm.sec / 2u;
    return date << 16 | clock;
}

// Repeats a positioned read (::pread) or write (::pwrite) until all bytes are moved.
template <class Bytes, class Call> bool MoveAllAt(Call call, int fd, off_t offset, Bytes* data, size_t count)
{
    return MoveAll(data, count,
                   [&](Bytes* at, size_t left)
                   {
                       const ssize_t moved = call(fd, at, left, offset);
                       if (moved > 0)
                           offset += moved;
                       return moved;
                   });
}

void PutU32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Writes each entry's date and time into its local and central header of an archive written
// without a comment. The toolkit's stream writes none from 2038 on: its conversion stops at the
// end of the 32-bit time.
bool WriteDosTimes(int fd, const std::vector<uint32_t>& times)
{
    struct stat st;
    unsigned char end[EndRecordBytes];
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(EndRecordBytes) ||
        !MoveAllAt(::pread, fd, st.st_size - static_cast<off_t>(EndRecordBytes), end, sizeof end) ||
        U32(end) != EndRecordSignature || U16(&end[10]) != times.size())
        return false;
    const uint32_t size = U32(&end[12]);
    const uint32_t offset = U32(&end[16]);
    std::vector<unsigned char> directory(size);
    if (size > 0 && !MoveAllAt(::pread, fd, offset, directory.data(), size))
        return false;
    size_t at = 0;
    for (const uint32_t time : times)
    {
        if (size - at < CentralHeaderBytes || U32(&directory[at]) != CentralHeaderSignature)
            return false;
        PutU32(&directory[at + 12], time);
        unsigned char local[4];
        PutU32(local, time);
        if (!MoveAllAt(::pwrite, fd, static_cast<off_t>(U32(&directory[at + 42])) + 10, local, sizeof local))
            return false;
        at += CentralHeaderBytes + U16(&directory[at + 28]) + U16(&directory[at + 30]) + U16(&directory[at + 32]);
    }
    return size == 0 || MoveAllAt(::pwrite, fd, offset, directory.data(), size);
}

// The zip time field holds 1980-01-01 00:00:00 to 2107-12-31 23:59:58 (local time): an earlier time
// is stored as the first of these, a later one as the last, never wrapped round.
wxDateTime ClampToZipTime(const wxDateTime& time)
{
    const wxDateTime earliest(1, wxDateTime::Jan, 1980, 0, 0, 0);
    const wxDateTime latest(31, wxDateTime::Dec, 2107, 23, 59, 58);
    if (!time.IsValid())
        return time;
    if (time < earliest)
        return earliest;
    if (time > latest)
        return latest;
    return time;
}

// Why an entry cannot be extracted here, or empty when it can.
wxString UnsupportedReason(uint16_t flags, uint16_t method)
{
    if ((flags & (EncryptedFlag | StrongEncryptionFlag)) != 0)
        return "is encrypted, which is not supported";
    if (method != MethodStored && method != MethodDeflated)
        return "uses a compression method that is not supported";
    return wxString();
}

// Where a stored entry's data begins: after its local header, whose name and extra field may
// differ in length from the central directory's. False when the header is missing or the data
// does not lie inside the archive.
bool FindStoredData(wxFFileInputStream& file, const SRawEntry& entry, wxFileOffset& start)
{
    std::vector<unsigned char> header(LocalHeaderBytes);
    if (!ReadAt(file, entry.m_localOffset, header) || U32(header.data()) != LocalHeaderSignature)
        return false;
    start = static_cast<wxFileOffset>(entry.m_localOffset) + static_cast<wxFileOffset>(LocalHeaderBytes) +
            U16(&header[26]) + U16(&header[28]);
    return entry.m_compressedSize == entry.m_size &&
           start + static_cast<wxFileOffset>(entry.m_size) <= file.GetLength() && file.SeekI(start) == start;
}
} // namespace

char GetTimeCorrectionDigit(const wxDateTime& time)
{
    return time.IsValid() && time.GetSecond() % 2 != 0 ? '1' : '0';
}

bool MakeSafeEntryPath(const wxString& name, wxString& relative)
{
    relative.clear();
    wxString path = name;
    path.Replace("\\", "/");
    if (path.empty() || path[0] == '/')
        return false;
    if (path.length() >= 2 && path[1] == ':')
        return false;
    for (const wxUniChar c : path)
        if (Ostrel::FileSystem::IsControlCharacter(c))
            return false;
    wxString component;
    const auto flush = [&]()
    {
        if (component.empty() || component == ".")
            return true;
        if (component == "..")
            return false;
        relative += (relative.empty() ? "" : "/") + component;
        return true;
    };
    for (const wxUniChar c : path)
    {
        if (c == '/')
        {
            if (!flush())
                return false;
            component.clear();
        }
        else
            component += c;
    }
    return flush() && !relative.empty();
}

CZipArchive::CZipArchive(const wxString& archivePath, IZip& sink) : m_archivePath(archivePath), m_sink(sink)
{
    assert(!archivePath.empty());
}

int CZipArchive::Fail(const wxString& text)
{
    m_errorText = text;
    return ZipError;
}

int CZipArchive::Zip(const wxArrayString& files, const wxString& baseFolder)
{
    assert(!baseFolder.empty()); // entry names are paths below it
    // Failures are reported through the result; the toolkit's own log would open a window.
    wxLogNull quiet;
    m_errorText.clear();
    const std::string archive = Native(m_archivePath);
    struct stat existing;
    if (::stat(archive.c_str(), &existing) == 0 && (existing.st_mode & 0222) == 0)
        return Fail(wxString::Format("The archive %s is read-only", m_archivePath));

    struct SEntry
    {
        wxString m_path;
        wxString m_name;
    };
    std::vector<SEntry> entries;
    uint64_t total = 0;
    for (const wxString& path : files)
    {
        wxFileName name(path);
        name.MakeRelativeTo(baseFolder);
        SEntry entry{path, {}};
        if (!MakeSafeEntryPath(name.GetFullPath(wxPATH_UNIX), entry.m_name))
            return Fail(wxString::Format("%s does not lie in %s", path, baseFolder));
        struct stat st;
        if (::stat(Native(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Fail(wxString::Format("Unable to read %s", path));
        total += static_cast<uint64_t>(st.st_size);
        entries.push_back(entry);
    }

    std::string temporary = archive + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Fail(
            wxString::Format("Unable to create %s: %s", m_archivePath, Ostrel::FileSystem::DescribeWriteError(errno)));
    CTemporaryFile guard(temporary);
    CFileDescriptor archiveFile(fd);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    bool isFailed = false;
    bool isCancelled = false;
    CFileOutput out(fd);
    const auto writeFailed = [&]
    {
        isFailed = true;
        m_errorText = out.GetErrno() != 0 ? wxString::Format("Unable to write %s: %s", m_archivePath,
                                                             Ostrel::FileSystem::DescribeWriteError(out.GetErrno()))
                                          : wxString::Format("Unable to write %s", m_archivePath);
    };
    {
        wxZipOutputStream zip(out, 0, wxConvUTF8);
        std::vector<char> buffer(ZipChunkBytes);
        std::vector<uint32_t> times;
        uint64_t done = 0;
        for (const SEntry& source : entries)
        {
            const int in = ::open(Native(source.m_path).c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0)
            {
                isFailed = true;
                m_errorText = wxString::Format("Unable to read %s", source.m_path);
                break;
            }
            CFileDescriptor input(in);
            wxDateTime time = Ostrel::FileSystem::GetModificationTime(source.m_path);
            if (!time.IsValid())
                time = wxDateTime::Now();
            time = ClampToZipTime(time);
            times.push_back(DosDateTime(time));
            auto* entry = new wxZipEntry(source.m_name, time);
            entry->SetMethod(wxZIP_METHOD_STORE);
            // Made on Unix: Info-ZIP reads the names of entries made on MS-DOS in the DOS code
            // page, whatever their UTF-8 flag says.
            entry->SetSystemMadeBy(wxZIP_SYSTEM_UNIX);
            entry->SetMode(EntryMode);
            const char digit = GetTimeCorrectionDigit(time);
            entry->SetExtra(&digit, 1);
            if (!zip.PutNextEntry(entry))
            {
                writeFailed();
                break;
            }
            while (!isFailed && !isCancelled)
            {
                const ssize_t got = ::read(input.Get(), buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                {
                    isFailed = true;
                    m_errorText = wxString::Format("Unable to read %s", source.m_path);
                    break;
                }
                if (got == 0)
                    break;
                zip.Write(buffer.data(), static_cast<size_t>(got));
                if (zip.LastWrite() != static_cast<size_t>(got))
                {
                    writeFailed();
                    break;
                }
                done += static_cast<uint64_t>(got);
                if (m_sink.Progress(Percent(done, total)))
                    isCancelled = true;
            }
            if (isFailed || isCancelled)
                break;
            if (!zip.CloseEntry())
            {
                writeFailed();
                break;
            }
        }
        if (!zip.Close() || !out.Close())
        {
            if (!isFailed && !isCancelled)
                writeFailed();
            isFailed = true;
        }
        if (!isFailed && !isCancelled && !WriteDosTimes(fd, times))
        {
            isFailed = true;
            m_errorText = wxString::Format("Unable to write %s: %s", m_archivePath,
                                           Ostrel::FileSystem::DescribeWriteError(errno));
        }
    }
    if (!isFailed && !isCancelled && !archiveFile.Close())
        writeFailed();
    if (isFailed)
        return ZipError;
    if (isCancelled)
    {
        m_errorText.clear();
        return ZipCancelled;
    }
    if (::rename(temporary.c_str(), archive.c_str()) != 0)
        return Fail(wxString::Format("Unable to write %s", m_archivePath));
    guard.Keep();
    return ZipSuccess;
}

int CZipArchive::Unzip(const wxString& destination)
{
    wxLogNull quiet;
    m_errorText.clear();
    const wxString archiveName = wxFileName(m_archivePath).GetFullName();
    wxFFileInputStream file(m_archivePath, "rb");
    if (!file.IsOk())
        return Fail(wxString::Format("Unable to open %s", archiveName));
    const wxString damaged = wxString::Format("%s is damaged", archiveName);

    // Everything the central directory says is checked before anything is written.
    uint64_t total = 0;
    uint64_t files = 0;
    std::vector<SRawEntry> rawEntries;
    std::vector<wxString> relatives;
    if (!ReadCentralDirectory(file, rawEntries))
        return Fail(damaged);
    for (const SRawEntry& raw : rawEntries)
    {
        const wxString name = (raw.m_flags & Utf8NameFlag) != 0
                                  ? wxString::FromUTF8(raw.m_name.data(), raw.m_name.size())
                                  : wxString(raw.m_name.data(), LegacyNameConversion(), raw.m_name.size());
        if (name.empty())
            return Fail(wxString::Format("%s holds a file name that cannot be read", archiveName));
        wxString relative;
        if (!MakeSafeEntryPath(name, relative))
            return Fail(wxString::Format("%s holds the unsafe file name \"%s\"", archiveName, name));
        if (const wxString reason = UnsupportedReason(raw.m_flags, raw.m_method); !reason.empty())
            return Fail(wxString::Format("%s in %s %s", relative, archiveName, reason));
        relatives.push_back(relative);
        total += raw.m_size;
        if (!name.EndsWith("/") && !name.EndsWith("\\"))
            ++files;
    }
    const uint64_t limit = m_sizeLimit > std::numeric_limits<uint64_t>::max() - files * m_perFileLimit
                               ? std::numeric_limits<uint64_t>::max()
                               : m_sizeLimit + files * m_perFileLimit;
    if (total > limit)
        return Fail(wxString::Format("The files in %s add up to %s, more than the instrument can hold (%s)",
                                     archiveName, Megabytes(total), Megabytes(limit)));
    if (!Ostrel::FileSystem::MakeDirRecursive(destination))
        return Fail(wxString::Format("Unable to create folder %s", destination));
    uint64_t freeBytes = 0;
    if (Ostrel::FileSystem::GetFreeBytes(destination, freeBytes) && total > freeBytes)
        return Fail(wxString::Format("There is not enough free space in %s to extract %s: %s needed, %s free",
                                     destination, archiveName, Megabytes(total), Megabytes(freeBytes)));
    if (file.SeekI(0) != 0)
        return Fail(damaged);
    wxZipInputStream zip(file, LegacyNameConversion());
    if (!zip.IsOk())
        return Fail(damaged);
    // Stored entries whose sizes follow their data are read from the central directory's sizes
    // here: the toolkit's stream finds no length for them.
    wxFFileInputStream storedFile(m_archivePath, "rb");
    const std::string root = Native(destination);

    std::vector<char> buffer(UnzipChunkBytes);
    std::set<wxString> extracted;
    uint64_t done = 0;
    size_t index = 0;
    while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()})
    {
        const wxString name = entry->GetInternalName();
        if (name.empty())
            return Fail(wxString::Format("%s holds a file name that cannot be read", archiveName));
        wxString relative;
        if (!MakeSafeEntryPath(name, relative))
            return Fail(wxString::Format("%s holds the unsafe file name \"%s\"", archiveName, name));
        // The toolkit walks the central directory in order: each entry is the one checked above.
        if (index >= rawEntries.size() || relatives[index] != relative)
            return Fail(damaged);
        const SRawEntry& raw = rawEntries[index++];
        if (const wxString reason =
                UnsupportedReason(static_cast<uint16_t>(entry->GetFlags()), static_cast<uint16_t>(entry->GetMethod()));
            !reason.empty())
            return Fail(wxString::Format("%s in %s %s", relative, archiveName, reason));
        if (entry->IsDir() || name.EndsWith("/") || name.EndsWith("\\"))
            continue;
        if (!extracted.insert(relative).second)
            return Fail(wxString::Format("%s holds \"%s\" twice", archiveName, relative));
        const std::string target = root + "/" + Native(relative);
        const size_t slash = relative.rfind('/');
        if (slash != wxString::npos && !MakeFoldersBelow(root, Native(relative.substr(0, slash))))
            return Fail(wxString::Format("Unable to create the folder of %s", relative));
        const wxDateTime time = entry->GetDateTime() + wxTimeSpan::Seconds(ExtraSeconds(*entry));
        const wxString entryDamaged = wxString::Format("%s in %s is damaged", relative, archiveName);

        const bool isStoredAhead = raw.m_method == MethodStored && (raw.m_flags & SizesFollowFlag) != 0;
        wxFileOffset storedStart = 0;
        if (isStoredAhead && !FindStoredData(storedFile, raw, storedStart))
            return Fail(entryDamaged);
        wxInputStream& source = isStoredAhead ? static_cast<wxInputStream&>(storedFile) : zip;
        uint64_t entryBytes = 0;
        CCrc32 crc;

        CFileDescriptor output(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (output.Get() < 0)
            return Fail(
                wxString::Format("Unable to write %s: %s", relative, Ostrel::FileSystem::DescribeWriteError(errno)));
        bool isCancelled = false;
        for (;;)
        {
            const size_t wanted = isStoredAhead
                                      ? static_cast<size_t>(std::min<uint64_t>(buffer.size(), raw.m_size - entryBytes))
                                      : buffer.size();
            size_t got = 0;
            wxStreamError error = wxSTREAM_EOF;
            if (wanted > 0)
            {
                source.Read(buffer.data(), wanted);
                got = source.LastRead();
                error =
                    isStoredAhead ? (got == wanted ? wxSTREAM_NO_ERROR : wxSTREAM_READ_ERROR) : source.GetLastError();
            }
            // Never more than the entry declares: what it would add is not written.
            if (got > raw.m_size - entryBytes)
                return Fail(wxString::Format("%s in %s is damaged: it holds more data than it declares", relative,
                                             archiveName));
            if (got > 0 && !WriteAll(output.Get(), buffer.data(), got))
                return Fail(wxString::Format("Unable to write %s: %s", relative,
                                             Ostrel::FileSystem::DescribeWriteError(errno)));
            entryBytes += got;
            done += got;
            if (isStoredAhead)
                crc.Add(buffer.data(), got);
            if (error != wxSTREAM_EOF && error != wxSTREAM_NO_ERROR)
                return Fail(entryDamaged);
            if (isStoredAhead && error == wxSTREAM_NO_ERROR && entryBytes == raw.m_size)
                error = wxSTREAM_EOF;
            if ((got > 0 || error == wxSTREAM_NO_ERROR) && m_sink.Progress(Percent(done, total)))
            {
                isCancelled = true;
                break;
            }
            if (error == wxSTREAM_EOF)
                break;
        }
        if (!output.Close())
            return Fail(
                wxString::Format("Unable to write %s: %s", relative, Ostrel::FileSystem::DescribeWriteError(errno)));
        if (isCancelled)
            return ZipCancelled;
        if (isStoredAhead && crc.Get() != raw.m_crc)
            return Fail(entryDamaged);
        if (time.IsValid())
            // The file is written; a file system that keeps no such times is no reason to fail it.
            static_cast<void>(Ostrel::FileSystem::SetTimes(destination + "/" + relative, &time, &time, &time));
    }
    if (zip.GetLastError() != wxSTREAM_EOF || index != rawEntries.size())
        return Fail(damaged);
    return ZipSuccess;
}
} // namespace Ostrel::Zip
