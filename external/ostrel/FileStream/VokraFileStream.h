#pragma once

#include <cstdint>

#include <wx/string.h>
#include <wx/wfstream.h>

#include "FileStream/Convert.h"
#include "FileStream/Error.h"

namespace Ostrel::Protocol::FileTransfer
{
class CFile;
}

namespace Ostrel::FileStream
{
// Checksums and byte sums run over whole files in blocks of this size through one heap buffer.
constexpr size_t ChecksumBlockBytes = 524288;

// What every instrument-file stream knows: its path, its container type and a stored error that,
// once set, is never cleared.
class CVokraFileStreamBase
{
  public:
    explicit CVokraFileStreamBase(const wxString& path) : m_path(path) {}
    virtual ~CVokraFileStreamBase() = default;
    CVokraFileStreamBase(const CVokraFileStreamBase&) = delete;
    CVokraFileStreamBase& operator=(const CVokraFileStreamBase&) = delete;

    // EContainerKind: 0 plain, 1 BIN container, 2 program container.
    virtual int GetContainerType() const = 0;
    const wxString& GetPath() const { return m_path; }
    EError GetStoredError() const { return m_error; }

  protected:
    // Keeps the first error: later failures are consequences of it.
    void StoreError(EError error)
    {
        if (m_error == ErrorNone)
            m_error = error;
    }

    wxString m_path;
    EError m_error = ErrorNone;
};

// A local instrument file read as it is (a plain file) and the base of the container readers. The
// bound item is filled by ReadHeader; the caller owns it and keeps it alive as long as the stream.
// Read, seek, tell and size use the toolkit's stream operations and see the payload only; containers
// translate them. Nothing here logs or shows anything: failures are codes. GUI thread only.
class CVokraFileInputStream : public CVokraFileStreamBase, public wxFileInputStream
{
  public:
    // Opens the file read-only. A path that is not a regular file, or cannot be opened, gives a stream
    // whose IsOk is false; the stored error stays 0.
    CVokraFileInputStream(const wxString& path, Protocol::FileTransfer::CFile* item);

    int GetContainerType() const override { return ContainerPlain; }
    // Fills the item from the file: name and extension of the path, size, modification time; bank,
    // location and category -1, version 0. Returns the stored error if there is one.
    virtual EError ReadHeader();
    // The file is open, the toolkit stream reports no error and nothing is stored.
    bool IsOk() const override;
    // The stored error, else the toolkit's last error: end of file 11, read error 10, other 1.
    EError GetError() const;

    Protocol::FileTransfer::CFile* GetItem() const { return m_item; }
    // Length of the whole file in bytes, container header and trailer included (0 when not open).
    uint64_t GetFileSize() const { return m_fileSize; }

    // Reads up to `count` bytes at `offset` of the payload without moving the stream position;
    // returns the count read (short at the end of the payload or on an error).
    virtual size_t ReadAt(uint64_t offset, void* buffer, size_t count);
    // The same in file coordinates (offset 0 is the first byte of the file).
    size_t ReadFileAt(uint64_t offset, void* buffer, size_t count);

    wxFileOffset GetLength() const override;

  protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

    int Descriptor() const;
    // Raw file reads for the container streams: the toolkit's end-of-file state follows them.
    size_t ReadFile(void* buffer, size_t size);
    wxFileOffset SeekFile(wxFileOffset pos, wxSeekMode mode);
    // Item fields that every container takes from the path: name, size and time.
    void FillItemFromPath(int64_t size);

    Protocol::FileTransfer::CFile* m_item;
    uint64_t m_fileSize = 0;
};

// A local file written as it is, and the base of the container writers. The bytes go to a temporary
// file in the same folder; only a successful Close puts it in place under the path, replacing any
// file there. A stream destroyed without Close, or whose Close fails, leaves no file under the path
// and an existing one untouched.
class CVokraFileOutputStream : public CVokraFileStreamBase, public wxFileOutputStream
{
  public:
    // Creates the temporary file; when that fails the stored error is 5 and IsOk is false.
    CVokraFileOutputStream(const wxString& path, Protocol::FileTransfer::CFile* item);
    ~CVokraFileOutputStream() override;

    int GetContainerType() const override { return ContainerPlain; }
    // Still open, no write has failed and nothing is stored.
    bool IsOk() const override;
    // The stored error, else 5 after a failed write, else 0.
    EError GetError() const;
    // Completes the file under its path. False, with the stored error set and no file left under the
    // path, when any write, the completion or the rename failed. A second call answers the first.
    [[nodiscard]] bool Close() override;

    Protocol::FileTransfer::CFile* GetItem() const { return m_item; }
    wxFileOffset GetLength() const override;
    // The system's error number of the first failure that the system reported (creating the
    // temporary file, a write, completing or renaming it): ENOSPC for a full disk. 0 when none did.
    int GetSystemError() const { return m_systemError; }

  protected:
    size_t OnSysWrite(const void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

    int Descriptor() const;
    // Writes or reads exactly `count` bytes at a file offset; false on any shortfall.
    [[nodiscard]] bool WriteFileAt(uint64_t offset, const void* buffer, size_t count);
    bool ReadFileAt(uint64_t offset, void* buffer, size_t count);
    wxFileOffset SeekFile(wxFileOffset pos, wxSeekMode mode);
    // Closes the temporary file and renames it to the path; on failure discards it.
    [[nodiscard]] bool Commit();
    // Closes and removes the temporary file.
    void Discard();
    bool IsFinished() const { return m_finished; }
    // Keeps errno as the system error unless one is kept already.
    void NoteSystemError();

    Protocol::FileTransfer::CFile* m_item;

  private:
    wxString m_tempPath;
    bool m_finished = false;
    bool m_committed = false;
    int m_systemError = 0;
};
} // namespace Ostrel::FileStream
