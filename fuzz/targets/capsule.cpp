// Capsules ("MOD " "V1.0", such as "Data\loadscreens.mod") as the resource manager adds them: the key and
// resource lists checked when the capsule opens, then every listed resource served. The resources that
// were served are written into a new capsule with the writer, which must serve the same bytes.
#include "support/fuzzenv.h"

#include "base/qorkeytable.h"
#include "base/qorresman.h"
#include "writers/archivewriter.h"

namespace
{

constexpr size_t kMaxResources = 256;

std::vector<veskfuzz::ServedResource> Serve(const uint8_t* data, size_t size)
{
    veskfuzz::WriteScratchFile("Data/fuzz.mod", data, size);
    std::vector<veskfuzz::ServedResource> served;
    if (g_pResMan->AddEncapsulatedFile("HD0:Data\\fuzz", RESMAN_CAPSULE_BEFORE_IMAGES))
    {
        served = veskfuzz::ServeTableResources(
            g_pResMan->FindKeyTable("HD0:Data\\fuzz", RESMAN_KIND_ENCAPSULATED), kMaxResources);
        g_pResMan->RemoveKeyTable("HD0:Data\\fuzz", RESMAN_KIND_ENCAPSULATED);
    }
    return served;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureResourceManager();
    std::vector<veskfuzz::ServedResource> first = Serve(data, size);

    std::vector<veskwriters::CapsuleResource> resources;
    for (const veskfuzz::ServedResource& resource : first)
        if (resource.served)
            resources.push_back({resource.name, resource.type, std::string(resource.data.begin(), resource.data.end())});
    if (resources.empty())
        return 0;
    const veskwriters::Bytes written = veskwriters::BuildCapsule(resources);
    const std::vector<veskfuzz::ServedResource> again = Serve(written.data(), written.size());
    size_t matched = 0;
    for (const veskfuzz::ServedResource& resource : again)
    {
        for (const veskwriters::CapsuleResource& expected : resources)
        {
            if (expected.name == resource.name && expected.type == resource.type)
            {
                if (!resource.served || std::string(resource.data.begin(), resource.data.end()) != expected.data)
                    veskfuzz::Fail("capsule", "a written capsule serves other bytes");
                ++matched;
            }
        }
    }
    if (matched != resources.size())
        veskfuzz::Fail("capsule", "a written capsule lists other resources");
    return 0;
}
