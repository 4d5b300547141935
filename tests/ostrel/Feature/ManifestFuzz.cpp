// Reads arbitrary bytes as a bundle manifest: the reader either refuses the document or gives paths
// that the path check then judges; nothing may crash, and a path the check accepts stays relative
// and free of "..".
#include "Feature/BundleFiles.h"

#include "common/FuzzSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <wx/arrstr.h>
#include <wx/init.h>
#include <wx/mstream.h>

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    // A valid manifest of two programs, one with a path leaving the work folder, one with a count
    // beyond its sounds, and one declared in UTF-8 with a character reference.
    const std::string texts[] = {
        "<?xml version='1.0' encoding='UTF-8'?><bundle version='1' product='33' source='2'>"
        "<file name='Program/Bank 1/A.vm2p' depCnt='2' dep0='Samp Lib/Bank 1/S.vsmp' dep1='Piano/A/G.vpno'/>"
        "<file name='Program/Bank 1/B.vm2p' depCnt='0'/></bundle>",
        "<bundle version='1' product='33' source='0'><file name='Program/../../x' depCnt='0'/></bundle>",
        "<bundle version='1' product='33' source='-1'><file name='Program/B/P.vm2p' depCnt='3' dep0='Samp "
        "Lib/B/S.vsmp'/>"
        "</bundle>",
        "<?xml version='1.0' encoding='UTF-8'?><bundle version='1' product='33' source='1'>"
        "<file name='Samp Lib/B/Caf&#233;.vm2p' depCnt='1' dep0='Samp Lib//x'/></bundle>",
    };
    std::vector<FuzzInput> seeds;
    for (const std::string& text : texts)
        seeds.emplace_back(text.begin(), text.end());
    return seeds;
}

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
