// Feeds arbitrary bytes to the project file readers, current and legacy: neither may crash, hang
// or leave the document broken.
#include "Model/AudioAccess.h"

#include "Model/ProjectDoc.h"
#include "Model/ProjectFile/LegacyProjectDoc.h"
#include "common/NoAudioAccess.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CNoAudioAccess audio;
    static const std::string path = []
    {
        char name[] = "/tmp/velloria-fuzz-project-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        return std::string(name);
    }();
    SetAudioAccess(&audio);
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CProjectDoc::Create();
    CProjectDoc::Get()->Open(path);
    CProjectDoc::Get()->IsModified();
    CProjectDoc::Get()->UpdateStructure();
    CLegacyProjectDoc legacy;
    if (legacy.Load(path))
        static_cast<void>(ConvertLegacy(*CProjectDoc::Get(), legacy)); // crashes are sought, not refusals
    CProjectDoc::Destroy();
    return 0;
}
