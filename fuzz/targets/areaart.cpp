// Area ".art" texts (3023 "art") as an area reads them: the sections parsed, each room section read into a
// room (ocean, fog, bloom, wind, colour ramp, camera, footsteps, rain) and the "scene" section's grass
// kinds into their records.
#include "support/fuzzenv.h"

#include "world/areaartfile.h"
#include "world/room.h"

#include <string>
#include <vector>

namespace
{

// The names in square brackets at the start of lines, as the rooms of an area would be named.
std::vector<std::string> SectionNames(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (names.size() < 16 && (at = text.find('[', at)) != std::string::npos)
    {
        const size_t end = text.find_first_of("]\r\n", at + 1);
        if (end == std::string::npos)
            break;
        names.push_back(text.substr(at + 1, end - at - 1));
        at = end;
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::ScratchFolder();
    CAreaArtFile art;
    if (!art.Load(reinterpret_cast<const char*>(data), size))
        return 0;
    const float falloff[2] = {100.0f, 400.0f};
    art.ParseGrass(falloff);
    for (const std::string& name : SectionNames(data, size))
    {
        art.HasSection(name.c_str());
        art.Find(name.c_str(), "fogcolor");
        CRoom room(CQorString(name.c_str()));
        art.ParseRoom(room);
    }
    return 0;
}
