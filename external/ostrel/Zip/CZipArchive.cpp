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

bool WriteAll(int fd, const char* data, size_t count)
{
    while (count > 0)
    {
        const ssize_t written = ::write(fd, data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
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

// Zip format constants: record signatures, fixed record sizes and the UTF-8 name flag.
constexpr uint32_t EndRecordSignature = 0x06054b50;
constexpr uint32_t CentralHeaderSignature = 0x02014b50;
constexpr size_t EndRecordBytes = 22;
constexpr size_t MaxCommentBytes = 65535;
constexpr size_t CentralHeaderBytes = 46;
constexpr uint16_t Utf8NameFlag = 0x0800;

struct SRawEntry
{
    std::string m_name; // the stored bytes
    uint16_t m_flags = 0;
    uint32_t m_size = 0;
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
        entry.m_size = U32(&directory[at + 24]);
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
        if (c < 0x20 || c == 0x7F)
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

CZipArchive::CZipArchive(const wxString& archivePath, IZip& sink) : m_archivePath(archivePath), m_sink(sink) {}

int CZipArchive::Fail(const wxString& text)
{
    m_errorText = text;
    return ZipError;
}

int CZipArchive::Zip(const wxArrayString& files, const wxString& baseFolder)
{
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
        return Fail(wxString::Format("Unable to create %s", m_archivePath));
    CTemporaryFile guard(temporary);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    bool isFailed = false;
    bool isCancelled = false;
    {
        wxFileOutputStream out(fd);
        wxZipOutputStream zip(out, 0, wxConvUTF8);
        std::vector<char> buffer(ZipChunkBytes);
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
            auto* entry = new wxZipEntry(source.m_name, time);
            entry->SetMethod(wxZIP_METHOD_STORE);
            const char digit = GetTimeCorrectionDigit(time);
            entry->SetExtra(&digit, 1);
            if (!zip.PutNextEntry(entry))
            {
                isFailed = true;
                m_errorText = wxString::Format("Unable to write %s", m_archivePath);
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
                    isFailed = true;
                    m_errorText = wxString::Format("Unable to write %s", m_archivePath);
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
                isFailed = true;
                m_errorText = wxString::Format("Unable to write %s", m_archivePath);
                break;
            }
        }
        if (!zip.Close() || !out.Close())
        {
            if (!isFailed && !isCancelled)
                m_errorText = wxString::Format("Unable to write %s", m_archivePath);
            isFailed = true;
        }
    }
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

    uint64_t total = 0;
    std::vector<SRawEntry> rawEntries;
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
        total += raw.m_size;
    }
    if (file.SeekI(0) != 0)
        return Fail(damaged);
    wxZipInputStream zip(file, LegacyNameConversion());
    if (!zip.IsOk())
        return Fail(damaged);
    if (!Ostrel::FileSystem::MakeDirRecursive(destination))
        return Fail(wxString::Format("Unable to create folder %s", destination));
    const std::string root = Native(destination);

    std::vector<char> buffer(UnzipChunkBytes);
    std::set<wxString> extracted;
    uint64_t done = 0;
    while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()})
    {
        const wxString name = entry->GetInternalName();
        if (name.empty())
            return Fail(wxString::Format("%s holds a file name that cannot be read", archiveName));
        wxString relative;
        if (!MakeSafeEntryPath(name, relative))
            return Fail(wxString::Format("%s holds the unsafe file name \"%s\"", archiveName, name));
        if (entry->IsDir() || name.EndsWith("/") || name.EndsWith("\\"))
            continue;
        if (!extracted.insert(relative).second)
            return Fail(wxString::Format("%s holds \"%s\" twice", archiveName, relative));
        const std::string target = root + "/" + Native(relative);
        const size_t slash = relative.rfind('/');
        if (slash != wxString::npos && !MakeFoldersBelow(root, Native(relative.substr(0, slash))))
            return Fail(wxString::Format("Unable to create the folder of %s", relative));
        const wxDateTime time = entry->GetDateTime() + wxTimeSpan::Seconds(ExtraSeconds(*entry));

        CFileDescriptor output(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (output.Get() < 0)
            return Fail(wxString::Format("Unable to write %s", relative));
        bool isCancelled = false;
        for (;;)
        {
            zip.Read(buffer.data(), buffer.size());
            const size_t got = zip.LastRead();
            if (got > 0 && !WriteAll(output.Get(), buffer.data(), got))
                return Fail(wxString::Format("Unable to write %s", relative));
            done += got;
            const wxStreamError error = zip.GetLastError();
            if (error != wxSTREAM_EOF && error != wxSTREAM_NO_ERROR)
                return Fail(wxString::Format("%s in %s is damaged", relative, archiveName));
            if ((got > 0 || error == wxSTREAM_NO_ERROR) && m_sink.Progress(Percent(done, total)))
            {
                isCancelled = true;
                break;
            }
            if (error == wxSTREAM_EOF)
                break;
        }
        if (!output.Close())
            return Fail(wxString::Format("Unable to write %s", relative));
        if (isCancelled)
            return ZipCancelled;
        if (time.IsValid())
            // The file is written; a file system that keeps no such times is no reason to fail it.
            static_cast<void>(Ostrel::FileSystem::SetTimes(destination + "/" + relative, &time, &time, &time));
    }
    if (zip.GetLastError() != wxSTREAM_EOF)
        return Fail(damaged);
    return ZipSuccess;
}
} // namespace Ostrel::Zip
