// Reads arbitrary bytes as a bundle manifest: the reader either refuses the document or gives paths
// that the path check then judges; nothing may crash, and a path the check accepts stays relative
// and free of "..".
#include "Feature/BundleFiles.h"

#include <cstdint>
#include <cstdlib>

#include <wx/init.h>
#include <wx/arrstr.h>
#include <wx/mstream.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer initializer;
    wxMemoryInputStream stream(data, size);
    Ostrel::Feature::CMetaDataReader reader("meta.xml");
    if (!reader.LoadFromStream(stream))
    {
        if (!reader.GetFiles().empty())
            std::abort();
        return 0;
    }
    wxArrayString partitions;
    partitions.Add("Program");
    partitions.Add("Samp Lib");
    Ostrel::Feature::CBundleFileList list;
    list.FromManifest(reader.GetFiles());
    for (const auto& entry : list.GetEntries())
    {
        const wxString& path = entry->GetName();
        if (Ostrel::Feature::CheckManifestPath(path, partitions) != Ostrel::Feature::ManifestPathOk)
            continue;
        if (path.StartsWith("/") || path.Contains("\\") || path.Contains("//"))
            std::abort();
        for (const wxString& part : wxSplit(path, '/', '\0'))
            if (part == ".." || part == "." || part.empty())
                std::abort();
    }
    return 0;
}
