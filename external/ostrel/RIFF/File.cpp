/*
 * Gives the chunk tree byte access to one stdio file. While the file is not open, reads and writes
 * return 0, Tell returns -1 and Seek returns false. Plain reads and writes advance the file
 * position; WriteAt and ReadAt put it back, and Insert leaves it behind the new bytes.
 */
#include "RIFF/File.h"

#include <wx/filefn.h>

#include <cassert>
#include <vector>

namespace Ostrel::RIFF
{
CFile::CFile(const wxString& path, const wxString& mode)
{
    // A missing file is an expected answer (IsOpen false), not something to log.
    if (wxFileExists(path) || mode.Contains("w") || mode.Contains("a"))
        m_file.Open(path, mode);
}

CFile::~CFile() = default;

int64_t CFile::GetFileLength() const
{
    return IsOpen() ? static_cast<int64_t>(m_file.Length()) : -1;
}

void CFile::Rewind()
{
    Seek(FormHeaderBytes);
}

size_t CFile::Read(void* buffer, size_t length)
{
    if (!IsOpen() || length == 0)
        return 0;
    return m_file.Read(buffer, length);
}

size_t CFile::Write(const void* buffer, size_t length)
{
    if (!IsOpen() || length == 0)
        return 0;
    return m_file.Write(buffer, length);
}

size_t CFile::WriteAt(int64_t offset, const void* buffer, size_t length)
{
    assert(offset >= 0 && (buffer || length == 0));
    const int64_t here = Tell();
    if (here < 0 || !Seek(offset))
        return 0;
    const size_t n = Write(buffer, length);
    Seek(here);
    return n;
}

size_t CFile::ReadAt(int64_t offset, void* buffer, size_t length)
{
    assert(offset >= 0 && (buffer || length == 0));
    const int64_t here = Tell();
    if (here < 0 || !Seek(offset))
        return 0;
    const size_t n = Read(buffer, length);
    Seek(here);
    return n;
}

size_t CFile::Insert(const void* buffer, size_t length)
{
    const int64_t p = Tell();
    if (p < 0 || !m_file.SeekEnd())
        return 0;
    const int64_t e = Tell();
    if (p == e)
        return Write(buffer, length);
    // Negative when the position lay beyond the end, which stdio seeking permits; then nothing is
    // inserted.
    const int64_t t = e - p;
    if (t <= 0)
        return 0;
    std::vector<uint8_t> tail(static_cast<size_t>(t));
    Seek(p);
    const size_t got = Read(tail.data(), tail.size());
    // Returns to the insertion point; stdio also requires a reposition between reading and writing
    // the same stream.
    Seek(p);
    const size_t n = Write(buffer, length);
    Write(tail.data(), got);
    // Writing the tail left the position at the end. Inserting 4 bytes at 10 of a 30-byte file
    // moves the 20-byte tail to 14 and ends here at 14.
    Seek(p + static_cast<int64_t>(length));
    return n;
}

int64_t CFile::Tell()
{
    return IsOpen() ? static_cast<int64_t>(m_file.Tell()) : -1;
}

bool CFile::Seek(int64_t offset)
{
    if (!IsOpen() || offset < 0)
        return false;
    return m_file.Seek(static_cast<wxFileOffset>(offset));
}

// The root keeps no list of its chunks.
void CFile::AddChild(CMedia*) {}
} // namespace Ostrel::RIFF
