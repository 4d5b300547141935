/*
 * Reads and writes local instrument files through descriptors wrapped in toolkit streams. Input
 * offers sequential reads, which move the descriptor and set the toolkit's last error, and
 * positional reads, which do neither. Output goes to a temporary file that Commit closes and
 * renames and Discard removes; m_finished keeps the destructor and a second Close from repeating
 * that work. Failures are kept in two places, the stored error and the toolkit's own state, and
 * IsOk and GetError consult both.
 */
#include "FileStream/VokraFileStream.h"

#include "FileSystem/FileSystem.h"
#include "FileSystem/SaveTemporary.h"
#include "Protocol/FileTransfer/File.h"

#include <wx/filename.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrel::FileStream
{
namespace
{
using Protocol::FileTransfer::CFile;

// Sizes, like the item's size field, are signed 32-bit.
constexpr uint64_t MaxItemSize = 0x7FFFFFFF;

std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

int OpenRegularFileForReading(const wxString& path)
{
    // The type check below asks the open descriptor, not the path, so its answer holds for the
    // very file that will be read.
    const int fd = ::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint64_t DescriptorSize(int fd)
{
    struct stat st;
    // A closed descriptor or a failed query counts as size 0, and ReadFileAt then refuses every
    // offset.
    return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
}

int Whence(wxSeekMode mode)
{
    switch (mode)
    {
    case wxFromCurrent:
        return SEEK_CUR;
    case wxFromEnd:
        return SEEK_END;
    default:
        return SEEK_SET;
    }
}

// Repeats a call that may move fewer bytes than asked until all `count` are moved, again when a
// signal interrupts it; stops at an error or the end of the file. `step` gets the bytes done so far.
// The bytes moved.
template <typename Step> size_t RepeatUntilDone(size_t count, Step step)
{
    // If 10 bytes are wanted and the first step moves 4, the next step gets done = 4 and asks for
    // the remaining 6. errno is consulted only after a negative result, since a successful call
    // need not reset it.
    size_t done = 0;
    while (done < count)
    {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

size_t ReadFullyAt(int fd, uint64_t offset, void* buffer, size_t count)
{
    // pread takes its own offset, so the position used by sequential reads stays where it was.
    auto* bytes = static_cast<char*>(buffer);
    return RepeatUntilDone(count,
                           [&](size_t done) { return ::pread(fd, bytes + done, count - done, off_t(offset + done)); });
}

size_t WriteFullyAt(int fd, uint64_t offset, const void* buffer, size_t count)
{
    const auto* bytes = static_cast<const char*>(buffer);
    return RepeatUntilDone(count,
                           [&](size_t done) { return ::pwrite(fd, bytes + done, count - done, off_t(offset + done)); });
}

wxFileOffset SeekDescriptor(int fd, wxFileOffset pos, wxSeekMode mode)
{
    if (fd < 0)
        return wxInvalidOffset;
    const off_t result = ::lseek(fd, off_t(pos), Whence(mode));
    return result < 0 ? wxInvalidOffset : wxFileOffset(result);
}

wxFileOffset TellDescriptor(int fd)
{
    // lseek reports failure as -1, which is also wxInvalidOffset, so the result needs no further
    // test.
    return fd < 0 ? wxInvalidOffset : wxFileOffset(::lseek(fd, 0, SEEK_CUR));
}

int64_t ModificationTimeMs(const wxString& path)
{
    const wxDateTime time = FileSystem::GetModificationTime(path);
    return time.IsValid() ? time.GetValue().GetValue() : -1;
}
} // namespace

CVokraFileInputStream::CVokraFileInputStream(const wxString& path, CFile* item)
    : CVokraFileStreamBase(path), m_item(item)
{
    // A failed open hands -1 to wxFile, so m_file exists either way and Descriptor reports the
    // failure. m_file_destroy makes the toolkit's destructor delete the object.
    m_file = new wxFile(OpenRegularFileForReading(path));
    m_file_destroy = true;
    // The size is taken once; GetLength and the bound in ReadFileAt keep using it even if the file
    // grows.
    m_fileSize = DescriptorSize(Descriptor());
}

int CVokraFileInputStream::Descriptor() const
{
    return m_file ? m_file->fd() : -1;
}

bool CVokraFileInputStream::IsOk() const
{
    return m_error == ErrorNone && Descriptor() >= 0 && wxInputStream::IsOk();
}

EError CVokraFileInputStream::GetError() const
{
    if (m_error != ErrorNone)
        return m_error;
    switch (GetLastError())
    {
    case wxSTREAM_NO_ERROR:
        return ErrorNone;
    case wxSTREAM_EOF:
        return ErrorStreamEof;
    case wxSTREAM_READ_ERROR:
        return ErrorStreamRead;
    default:
        return ErrorGeneric;
    }
}

void CVokraFileInputStream::FillItemFromPath(int64_t size)
{
    // Callers must already have ruled out a null item and a size above the limit: 2147483648 would
    // turn negative in the 32-bit cast below.
    const wxFileName name(m_path);
    m_item->SetName(name.GetName());
    m_item->SetSize(static_cast<int32_t>(size));
    m_item->SetTime(ModificationTimeMs(m_path));
}

EError CVokraFileInputStream::ReadHeader()
{
    if (m_error != ErrorNone)
        return m_error;
    if (!m_item)
        return ErrorArgument;
    // The constructor stores no error for a file it could not open, so that case is caught here.
    if (Descriptor() < 0 || m_fileSize > MaxItemSize)
        return ErrorFile;
    FillItemFromPath(int64_t(m_fileSize));
    m_item->SetBank(-1);
    m_item->SetLocation(-1);
    m_item->SetCategory(-1);
    m_item->SetVersion(0);
    m_item->SetType(Protocol::FileTransfer::FourCCFromString(wxFileName(m_path).GetExt()));
    return ErrorNone;
}

size_t CVokraFileInputStream::ReadAt(uint64_t offset, void* buffer, size_t count)
{
    return ReadFileAt(offset, buffer, count);
}

size_t CVokraFileInputStream::ReadFileAt(uint64_t offset, void* buffer, size_t count)
{
    const int fd = Descriptor();
    // An offset at or past the end reads nothing, and a range that crosses the end comes back
    // short, so callers must compare the count.
    if (fd < 0 || offset >= m_fileSize)
        return 0;
    return ReadFullyAt(fd, offset, buffer, count);
}

wxFileOffset CVokraFileInputStream::GetLength() const
{
    return Descriptor() >= 0 ? wxFileOffset(m_fileSize) : wxInvalidOffset;
}

size_t CVokraFileInputStream::OnSysRead(void* buffer, size_t size)
{
    return ReadFile(buffer, size);
}

wxFileOffset CVokraFileInputStream::OnSysSeek(wxFileOffset pos, wxSeekMode mode)
{
    return SeekFile(pos, mode);
}

wxFileOffset CVokraFileInputStream::OnSysTell() const
{
    return TellDescriptor(Descriptor());
}

size_t CVokraFileInputStream::ReadFile(void* buffer, size_t size)
{
    const int fd = Descriptor();
    ssize_t n = -1;
    if (fd >= 0)
    {
        // Only an interrupted call is repeated. A read that returns fewer bytes than asked is
        // passed on as it is.
        do
            n = ::read(fd, buffer, size);
        while (n < 0 && errno == EINTR);
    }
    if (n < 0)
    {
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    // Each read sets the state anew, so a successful read after seeking back clears an earlier end
    // of file.
    m_lasterror = n == 0 ? wxSTREAM_EOF : wxSTREAM_NO_ERROR;
    return size_t(n);
}

wxFileOffset CVokraFileInputStream::SeekFile(wxFileOffset pos, wxSeekMode mode)
{
    return SeekDescriptor(Descriptor(), pos, mode);
}

CVokraFileOutputStream::CVokraFileOutputStream(const wxString& path, CFile* item)
    : CVokraFileStreamBase(path), m_item(item)
{
    const int fd = FileSystem::CreateSaveTemporary(path, m_tempPath);
    // Noted straight after the failed creation, before another call can change errno.
    if (fd < 0)
        NoteSystemError();
    m_file = new wxFile(fd);
    m_file_destroy = true;
    if (Descriptor() < 0)
    {
        StoreError(ErrorFile);
        // Nothing is left to complete: Close now answers false and the destructor skips Discard.
        m_finished = true;
    }
}

void CVokraFileOutputStream::NoteSystemError()
{
    // The first cause is kept, because later failures may only follow from it.
    if (m_systemError == 0)
        m_systemError = errno;
}

CVokraFileOutputStream::~CVokraFileOutputStream()
{
    // Runs while m_file still exists, since the base class deletes it only after this body.
    if (!m_finished)
        Discard();
}

int CVokraFileOutputStream::Descriptor() const
{
    return m_file ? m_file->fd() : -1;
}

bool CVokraFileOutputStream::IsOk() const
{
    return m_error == ErrorNone && !m_finished && Descriptor() >= 0 && GetLastError() == wxSTREAM_NO_ERROR;
}

EError CVokraFileOutputStream::GetError() const
{
    if (m_error != ErrorNone)
        return m_error;
    return GetLastError() == wxSTREAM_NO_ERROR ? ErrorNone : ErrorFile;
}

bool CVokraFileOutputStream::Close()
{
    if (m_finished)
        return m_committed;
    return Commit();
}

wxFileOffset CVokraFileOutputStream::GetLength() const
{
    // Asks the system on each call, because the temporary file grows as it is written.
    const int fd = Descriptor();
    return fd < 0 ? wxInvalidOffset : wxFileOffset(DescriptorSize(fd));
}

size_t CVokraFileOutputStream::OnSysWrite(const void* buffer, size_t size)
{
    assert(buffer || size == 0);
    const int fd = Descriptor();
    if (fd < 0 || m_finished)
    {
        m_lasterror = wxSTREAM_WRITE_ERROR;
        return 0;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    errno = 0; // a write that stores nothing without failing leaves no cause
    const size_t done =
        RepeatUntilDone(size, [&](size_t written) { return ::write(fd, bytes + written, size - written); });
    // A write that stored nothing without failing leaves errno at 0, so no system error is kept.
    // The stored ErrorFile makes Commit discard the file, so a partly written one does not reach
    // the path.
    if (done < size)
    {
        NoteSystemError();
        m_lasterror = wxSTREAM_WRITE_ERROR;
        StoreError(ErrorFile);
    }
    return done;
}

wxFileOffset CVokraFileOutputStream::OnSysSeek(wxFileOffset pos, wxSeekMode mode)
{
    return SeekFile(pos, mode);
}

wxFileOffset CVokraFileOutputStream::OnSysTell() const
{
    return TellDescriptor(Descriptor());
}

wxFileOffset CVokraFileOutputStream::SeekFile(wxFileOffset pos, wxSeekMode mode)
{
    return SeekDescriptor(Descriptor(), pos, mode);
}

bool CVokraFileOutputStream::WriteFileAt(uint64_t offset, const void* buffer, size_t count)
{
    assert(buffer || count == 0);
    const int fd = Descriptor();
    if (fd < 0)
        return false;
    // A failure here keeps the system error but stores no stream error. The caller must act on
    // false, or Commit would still put the file in place.
    errno = 0;
    if (WriteFullyAt(fd, offset, buffer, count) == count)
        return true;
    NoteSystemError();
    return false;
}

bool CVokraFileOutputStream::ReadFileAt(uint64_t offset, void* buffer, size_t count)
{
    assert(buffer || count == 0);
    const int fd = Descriptor();
    return fd >= 0 && ReadFullyAt(fd, offset, buffer, count) == count;
}

bool CVokraFileOutputStream::Commit()
{
    if (m_finished)
        return m_committed;
    if (GetError() != ErrorNone)
    {
        // The failure may so far exist only in the toolkit's state; storing it makes it permanent.
        StoreError(ErrorFile);
        Discard();
        return false;
    }
    // Set before closing, so the destructor does not run Discard after any of the returns below.
    // Detach takes the descriptor away from wxFile, which would otherwise close it a second time.
    m_finished = true;
    const int fd = m_file->Detach();
    // The system may report a failed write only at close, so a bad result must keep the file from
    // being renamed into place. errno is noted before unlink can overwrite it.
    if (::close(fd) != 0)
    {
        NoteSystemError();
        StoreError(ErrorFile);
        ::unlink(Native(m_tempPath).c_str());
        return false;
    }
    if (!FileSystem::CommitSaveTemporary(m_tempPath, m_path))
    {
        NoteSystemError();
        StoreError(ErrorFile);
        return false;
    }
    // Set only after the rename has succeeded; later calls to Close and Commit answer with this
    // flag.
    m_committed = true;
    return true;
}

void CVokraFileOutputStream::Discard()
{
    m_finished = true;
    // Detach leaves wxFile without a descriptor, so its own destructor has nothing more to close.
    const int fd = m_file ? m_file->Detach() : -1;
    if (fd >= 0)
        ::close(fd);
    if (!m_tempPath.empty())
        ::unlink(Native(m_tempPath).c_str());
}
} // namespace Ostrel::FileStream
