// Opens arbitrary bytes as a local instrument file through the stream factory, with and without the
// checksum check, and walks the resulting stream; then writes the bytes as a BIN payload and checks
// that they read back unchanged.
#include "FileStream/BINFileStream.h"
#include "FileStream/StreamFactory.h"
#include "FileStream/VMPFileStream.h"
#include "Protocol/FileTransfer/File.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Ostrel::FileStream;
using Ostrel::Protocol::FileTransfer::CFile;

// A private folder for the files of one run, removed when the process ends.
class CWorkFolder
{
  public:
    CWorkFolder()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // finished path is copied afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "velloria-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~CWorkFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

const std::string& WorkFolder()
{
    // The folder is made on the first call and shared by later inputs, whose files overwrite the
    // earlier ones.
    static const CWorkFolder folder;
    return folder.Path();
}

// Aborts so that the fuzzer records a broken rule as a crash, whether or not assert is compiled
// in.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void WalkStream(CVokraFileInputStream& stream, const CFile& item)
{
    const wxFileOffset length = stream.GetLength();
    Check(length >= 0);
    Check(item.GetSize() == int32_t(length) || stream.GetContainerType() == ContainerPlain);
    std::vector<uint8_t> buffer(4096);
    wxFileOffset total = 0;
    // Bounds the walk at 100000 reads, so a stream that keeps returning bytes still ends and then
    // fails the comparison with the length.
    for (int guard = 0; guard < 100000; ++guard)
    {
        stream.Read(buffer.data(), buffer.size());
        if (stream.LastRead() == 0)
            break;
        total += wxFileOffset(stream.LastRead());
    }
    Check(total == length);
    if (length > 0)
    {
        // Seeking back after the end must work again, and asking for 16 bytes at the last position
        // must give one, with no container trailer behind it.
        Check(stream.SeekI(length - 1) == length - 1);
        stream.Read(buffer.data(), 16);
        Check(stream.LastRead() == 1);
    }
    uint32_t field = 0;
    // The results of these parsers are ignored: arbitrary bytes may be rejected, and it is enough
    // that parsing them ends normally.
    ReadVMPInfoField(stream, field);
    int32_t version = 0;
    GetVMPFileVersion(stream, version);
    wxString tag;
    CBINFileInputStream::ReadTypeTag(stream, tag);
}

void RoundTripAsPayload(const std::string& folder, const uint8_t* data, size_t size)
{
    const std::string path = folder + "/written.vom";
    CFile written;
    // Packs the first byte highest: 76 6F 6D 00 becomes 0x766F6D00. The same bytes also remain
    // part of the payload.
    if (size >= 4)
        written.SetType(uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]);
    written.SetBank(size >= 5 ? data[4] : -1);
    {
        CBINFileOutputStream out(path, &written);
        out.Write(data, size);
        Check(out.LastWrite() == size);
        Check(out.Close());
    }
    CFile read;
    CBINFileInputStream in(path, &read, false);
    Check(in.ReadHeader() == ErrorNone);
    Check(read.GetSize() == int32_t(size));
    // A bank of -1 is held in 16 bits as 0xFFFF and reads back as 65535, not -1.
    Check(read.GetBank() == (size >= 5 ? data[4] : 65535));
    // The 8 spare bytes leave room for the 2-byte trailer, so a read running past the payload
    // would show in LastRead.
    std::vector<uint8_t> back(size + 8);
    in.Read(back.data(), back.size());
    Check(in.LastRead() == size);
    Check(std::equal(data, data + size, back.begin()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = WorkFolder();
    const std::string path = folder + "/input.vom";
    {
        // The inner scope closes the file, so its bytes are flushed before the factory opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    for (bool skipChecksum : {false, true})
    {
        CFile item;
        CVokraFileInputStream* raw = nullptr;
        const CConvert converter;
        const EError result = OpenInputStream(path, raw, item, &converter, skipChecksum);
        std::unique_ptr<CVokraFileInputStream> stream(raw);
        Check((result == ErrorNone) == (stream != nullptr));
        if (stream)
            WalkStream(*stream, item);
    }
    RoundTripAsPayload(folder, data, size);
    return 0;
}
