// Extracts arbitrary bytes as an archive into a private folder, then checks that nothing appeared
// outside it and that every file extracted lies below it.
#include "Zip/CZipArchive.h"
#include "Zip/IZip.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/init.h>

namespace
{
namespace fs = std::filesystem;

class CNoProgress : public Ostrel::Zip::IZip
{
  public:
    bool Progress(double percent) override
    {
        // Written as a negated range so that NaN, which fails both comparisons, aborts too.
        if (!(percent >= 0.0 && percent <= 100.0))
            std::abort();
        return false;
    }
};

class CWorkFolder
{
  public:
    CWorkFolder()
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer.
        std::string pattern = (fs::temp_directory_path() / "velloria-zipfuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~CWorkFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

  private:
    fs::path m_path;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the library is set up once for the process and not again for each input.
    static wxInitializer initializer;
    CWorkFolder work;
    const fs::path archive = work.Path() / "input.zip";
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const fs::path destination = work.Path() / "out";
    CNoProgress progress;
    Ostrel::Zip::CZipArchive zip(archive.string(), progress);
    const int result = zip.Unzip(destination.string());
    // 2 would mean cancelled, which cannot be right here because Progress always answers false.
    if (result != 0 && result != 1)
        std::abort();
    // The walk starts one level above the destination, so an entry that climbed out by one folder
    // is seen.
    for (const auto& entry : fs::recursive_directory_iterator(work.Path()))
    {
        const fs::path path = entry.path();
        // The added slash keeps a sibling such as "out2" from passing as something below "out".
        if (path != archive && path != destination && path.string().rfind(destination.string() + "/", 0) != 0)
            std::abort();
        if (entry.is_symlink())
            std::abort();
    }
    return 0;
}
