// Resource images (such as "Data\global-a.rim") as the resource manager adds them, read whole into memory:
// the table checked against the image, then every listed resource served from it. The resources served
// are written into a new image with the writer, which must serve the same bytes.
#include "support/fuzzenv.h"

#include "base/qorkeytable.h"
#include "base/qorresman.h"
#include "writers/archivewriter.h"

namespace
{

constexpr size_t kMaxResources = 256;

std::vector<veskfuzz::ServedResource> Serve(const uint8_t* data, size_t size)
{
    veskfuzz::WriteScratchFile("Data/fuzz.rim", data, size);
    std::vector<veskfuzz::ServedResource> served;
    if (g_pResMan->AddResourceImage("HD0:Data\\fuzz", 0, 0))
    {
        served = veskfuzz::ServeTableResources(g_pResMan->FindResourceImageTable("HD0:Data\\fuzz"), kMaxResources);
        g_pResMan->ReleaseResourceImage("HD0:Data\\fuzz");
    }
    // A refused image may still have left its table behind.
    if (g_pResMan->FindResourceImageTable("HD0:Data\\fuzz"))
        g_pResMan->RemoveKeyTable("HD0:Data\\fuzz", RESMAN_KIND_RESOURCEIMAGE);
    return served;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureResourceManager();
    const std::vector<veskfuzz::ServedResource> first = Serve(data, size);

    std::vector<veskwriters::ImageResource> resources;
    for (const veskfuzz::ServedResource& resource : first)
        if (resource.served)
            resources.push_back({resource.name, resource.type, std::string(resource.data.begin(), resource.data.end())});
    if (resources.empty())
        return 0;
    const veskwriters::Bytes written = veskwriters::BuildResourceImage(resources);
    const std::vector<veskfuzz::ServedResource> again = Serve(written.data(), written.size());
    size_t matched = 0;
    for (const veskfuzz::ServedResource& resource : again)
    {
        for (const veskwriters::ImageResource& expected : resources)
        {
            if (expected.name == resource.name && expected.type == resource.type)
            {
                if (!resource.served || std::string(resource.data.begin(), resource.data.end()) != expected.data)
                    veskfuzz::Fail("resimage", "a written image serves other bytes");
                ++matched;
            }
        }
    }
    if (matched != resources.size())
        veskfuzz::Fail("resimage", "a written image lists other resources");
    return 0;
}
