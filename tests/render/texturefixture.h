// A recording device with the game's resource callbacks replaced by in-memory files: ".txi", ".mat",
// ".mab" and other text or binary resources by name and extension, and TGA rasters by name. The texture
// registry and the material manager are emptied afterwards.
#pragma once

#include "d3drender_fixture.h"
#include "render/d3drender_textures.h"
#include "render/material.h"
#include "render/textureregistry.h"
#include "scene/hostcallbacks.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vesktest
{

// The texels vector must hold width * height * bytesPerPixel bytes without row padding: the raster
// callback copies it whole and reports the three sizes beside it.
struct MemoryRaster
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 4;
    std::vector<uint8_t> texels;
};

class TextureFixture : public D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        D3DRender::ResetTextureTable();
        HostCallbacks callbacks;
        // The lambdas capture this and look the maps up on each call, so a test may add files and
        // rasters after SetUp.
        callbacks.openResource = [this](const char* name, const char* extension, int32_t* size, uint16_t* type) {
            auto found = m_files.find(Key(name, extension));
            if (found == m_files.end())
                return static_cast<const uint8_t*>(nullptr);
            if (size)
                *size = int32_t(found->second.size());
            if (type)
                *type = 0;
            // The pointer leads straight into the string held by the map, so it stays valid only
            // until that entry is replaced or erased. Nothing is allocated here, hence
            // closeResource has nothing to free.
            return reinterpret_cast<const uint8_t*>(found->second.data());
        };
        callbacks.closeResource = [](const uint8_t*, int32_t, uint16_t) {};
        callbacks.loadTgaRaster = [this](const char* name, int32_t* w, int32_t* h, int32_t* b) {
            auto found = m_rasters.find(Lower(name));
            if (found == m_rasters.end())
                return static_cast<uint8_t*>(nullptr);
            *w = found->second.width;
            *h = found->second.height;
            *b = found->second.bytesPerPixel;
            // Each load hands out its own malloc copy, matched by std::free in releaseRaster, so
            // the stored raster survives repeated loads.
            auto* copy = static_cast<uint8_t*>(std::malloc(found->second.texels.size()));
            std::memcpy(copy, found->second.texels.data(), found->second.texels.size());
            // An unknown name returns before this point, so only successful loads are counted.
            ++m_rasterLoads;
            return copy;
        };
        callbacks.releaseRaster = [](uint8_t* texels, int32_t, int32_t, bool) { std::free(texels); };
        InstallHostCallbacks(callbacks);
    }

    void TearDown() override
    {
        // The material manager and the registry are emptied while this fixture's callbacks are
        // still installed. An empty set replaces them before the fixture is destroyed, because the
        // lambdas would otherwise keep a dangling this.
        GetMaterialManager().Clear();
        ReleaseAllTextures();
        InstallHostCallbacks(HostCallbacks{});
        D3DRender::ResetTextureTable();
        D3DRenderFixture::TearDown();
    }

    static std::string Lower(const char* text)
    {
        std::string s = text ? text : "";
        // tolower is undefined for negative values other than EOF, so a plain char must pass
        // through unsigned char first.
        for (char& c : s)
            c = char(tolower(static_cast<unsigned char>(c)));
        return s;
    }
    static std::string Key(const char* name, const char* extension)
    {
        // Lookups ignore case: ("Stone", "TXI") becomes "stone.txi". A null part counts as empty
        // text.
        return Lower(name) + "." + Lower(extension);
    }

    void AddFile(const char* name, const char* extension, const std::string& bytes)
    {
        m_files[Key(name, extension)] = bytes;
    }
    // A solid raster of w x h texels of 4 bytes (R, G, B, A).
    void AddRaster(const char* name, int32_t w, int32_t h, uint8_t alpha = 255, int32_t bytesPerPixel = 4)
    {
        MemoryRaster raster{w, h, bytesPerPixel, {}};
        // Every byte starts at 0x80, then only 4-byte texels get the alpha value: a 2 x 1 raster
        // has 8 bytes and alpha at 3 and 7. With another texel size the alpha argument is ignored.
        raster.texels.assign(size_t(w) * size_t(h) * size_t(bytesPerPixel), 0x80);
        if (bytesPerPixel == 4)
            for (size_t i = 3; i < raster.texels.size(); i += 4)
                raster.texels[i] = alpha;
        m_rasters[Lower(name)] = raster;
    }

    std::map<std::string, std::string> m_files;
    std::map<std::string, MemoryRaster> m_rasters;
    int m_rasterLoads = 0;
};

} // namespace vesktest
