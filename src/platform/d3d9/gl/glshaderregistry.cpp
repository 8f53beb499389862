#include "platform/d3d9/gl/glshaderregistry.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace vesk::gl
{

namespace
{

const char* const kStandInVertex = R"(
void VertexMain()
{
    vec4 p = vec4(aPosition.xyz, 1.0);
    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));
    vColor0 = aColor0;
    vTex0 = aTexCoord0;
}
)";

const char* const kStandInPixel = R"(
uniform sampler2D s0;
vec4 PixelMain()
{
    return texture(s0, vTex0.xy) * vColor0;
}
)";

std::string Lower(const char* name)
{
    std::string s = name ? name : "";
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(tolower(c)); });
    return s;
}

// The bodies of one stage: index = source id; id 0 is the stand-in.
struct Registry
{
    std::vector<std::string> bodies;
    std::unordered_map<std::string, uint32_t> byName;

    Registry(const char* standIn, const NamedShaderSource* builtIn)
    {
        // Has to go in first to take index 0; the first name registered after it gets id 1.
        bodies.emplace_back(standIn);
        for (const NamedShaderSource* entry = builtIn; entry && entry->name; ++entry)
            Register(entry->name, entry->body);
    }

    uint32_t Register(const char* name, const std::string& body)
    {
        const std::string key = Lower(name);
        auto found = byName.find(key);
        if (found != byName.end())
        {
            // Replacing in place keeps the id, so ids already held lead to the new body.
            bodies[found->second] = body;
            return found->second;
        }
        const auto id = uint32_t(bodies.size());
        bodies.push_back(body);
        byName.emplace(key, id);
        return id;
    }
};

Registry& RegistryOf(ShaderStage stage)
{
    static Registry vertex(kStandInVertex, kBuiltInVertexShaders);
    static Registry pixel(kStandInPixel, kBuiltInPixelShaders);
    return stage == ShaderStage::Vertex ? vertex : pixel;
}

} // namespace

uint32_t ShaderSourceId(ShaderStage stage, const char* name)
{
    Registry& registry = RegistryOf(stage);
    auto found = registry.byName.find(Lower(name));
    return found == registry.byName.end() ? kStandInShaderSource : found->second;
}

const std::string& ShaderSourceBody(ShaderStage stage, uint32_t id)
{
    Registry& registry = RegistryOf(stage);
    // The reference points into the vector, so a later registration for this stage can invalidate
    // it.
    return id < registry.bodies.size() ? registry.bodies[id] : registry.bodies[kStandInShaderSource];
}

uint32_t RegisterShaderSource(ShaderStage stage, const char* name, const std::string& body)
{
    return RegistryOf(stage).Register(name, body);
}

} // namespace vesk::gl
