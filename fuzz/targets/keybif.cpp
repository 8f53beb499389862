// Key files with their BIF archives ("KEY " "V1  " naming "BIFF" "V1  " files, as "HD0:CHITIN" names
// "Data\*.bif"): the input holds the key file and one archive (see veskfuzz::SplitInput), which the key
// file finds as "data\fuzz.bif". Every listed resource is served; those served are written again as a key
// file and archive, which must serve the same bytes.
#include "support/fuzzenv.h"

#include "base/qorkeytable.h"
#include "base/qorresman.h"
#include "writers/archivewriter.h"

namespace
{

constexpr size_t kMaxResources = 256;

std::vector<veskfuzz::ServedResource> Serve(const veskfuzz::Bytes& key, const veskfuzz::Bytes& bif)
{
    veskfuzz::WriteScratchFile("fuzz.key", key.data(), key.size());
    veskfuzz::WriteScratchFile("Data/fuzz.bif", bif.data(), bif.size());
    std::vector<veskfuzz::ServedResource> served;
    if (g_pResMan->AddKeyFile("HD0:fuzz"))
    {
        served = veskfuzz::ServeTableResources(g_pResMan->FindKeyTable("HD0:fuzz", RESMAN_KIND_KEYFILE),
                                               kMaxResources);
        g_pResMan->RemoveKeyTable("HD0:fuzz", RESMAN_KIND_KEYFILE);
    }
    return served;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureResourceManager();
    const std::vector<veskfuzz::Bytes> parts = veskfuzz::SplitInput(data, size, 2);
    const std::vector<veskfuzz::ServedResource> first = Serve(parts[0], parts[1]);

    std::vector<veskwriters::BifResource> bifResources;
    std::vector<veskwriters::KeyEntry> keys;
    for (const veskfuzz::ServedResource& resource : first)
    {
        if (!resource.served)
            continue;
        keys.push_back({resource.name, resource.type, uint32_t(bifResources.size())});
        bifResources.push_back({resource.type, std::string(resource.data.begin(), resource.data.end())});
    }
    if (keys.empty())
        return 0;
    const veskwriters::Bytes bif = veskwriters::BuildBif(bifResources);
    const veskwriters::Bytes key = veskwriters::BuildKeyFile({"data\\fuzz.bif"}, keys);
    const std::vector<veskfuzz::ServedResource> again = Serve(key, bif);
    size_t matched = 0;
    for (const veskfuzz::ServedResource& resource : again)
    {
        for (size_t i = 0; i < keys.size(); ++i)
        {
            if (keys[i].name == resource.name && keys[i].type == resource.type)
            {
                if (!resource.served ||
                    std::string(resource.data.begin(), resource.data.end()) != bifResources[i].data)
                    veskfuzz::Fail("keybif", "a written key file and archive serve other bytes");
                ++matched;
            }
        }
    }
    if (matched != keys.size())
        veskfuzz::Fail("keybif", "a written key file lists other resources");
    return 0;
}
