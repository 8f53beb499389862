// HostCallbacks: the game's resource callbacks, through which the engine reaches game data.
//
// The engine never includes game headers. At start-up the application fills this table once
// (InstallHostCallbacks); engine file access, texture loading and the binary data resources then call
// through it. A callback left empty reads as "the game has nothing": opens give null.
#pragma once

#include <cstdint>
#include <functional>

struct HostCallbacks
{
    // Demands the resource of that name and extension and returns its whole data, or null. The size is
    // written as n >= 0 for n bytes, or as -n-1 for data that is only the trailing part of a resource (the
    // text behind a binary texture); the type is the 16-bit resource type.
    std::function<const uint8_t*(const char* name, const char* extension, int32_t* size, uint16_t* type)>
        openResource;
    // Gives back what openResource handed out (data, the size the caller consumed, its resource type).
    std::function<void(const uint8_t* data, int32_t size, uint16_t type)> closeResource;

    // Room resource images, named without their folder: add one use (1: read in the background, 0: at
    // once; 0 when refused), give one use back, and ask how far it has loaded (3, 2 or 1 by load stage, 0
    // unknown, -1).
    std::function<int(const char* name, int background)> addResourceImage;
    std::function<void(const char* name)> releaseResourceImage;
    std::function<int(const char* name)> getResourceImageState;
    // Whether a room resource image is loaded, and its size in bytes (0 when unknown).
    std::function<int(const char* name)> isResourceImageLoaded;
    std::function<uint32_t(const char* name)> getResourceImageSize;
    // The resource manager's base data path.
    std::function<const char*()> getDataPath;

    // The game's loader of binary (processed) textures, resource type 3017; null when it has none.
    std::function<uint8_t*(const char* name, int32_t* width, int32_t* height, int8_t* bytesPerPixel,
                           int32_t* compressedSize, int32_t* uncompressedSize, int32_t* trailingLength,
                           int32_t* frameCount, float* alphaMean, float* byteMean, int8_t* mipCount)>
        loadTxbRaster;
    // The game's TGA loader, resource type 3; null when it has none.
    std::function<uint8_t*(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel)>
        loadTgaRaster;
    // The size of a texture without keeping it: 1 and the outputs filled, or 0 (also for names longer
    // than 16 characters). TGA: width, height, bytes per pixel; binary: as its loader reports them.
    std::function<int(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel)> getTgaInfo;
    std::function<int(const char* name, int32_t* width, int32_t* height, int8_t* format, int32_t* compressedSize,
                      int32_t* uncompressedSize, int32_t* trailingLength, int32_t* frameCount, float* alphaMean,
                      float* byteMean, int8_t* mipCount)>
        getTxbInfo;
    // Gives back a raster either loader handed out.
    std::function<void(uint8_t* texels, int32_t texelSize, int32_t trailingLength, bool fromBinary)>
        releaseRaster;
};

// Installs the game's table (replacing any installed before; an empty table uninstalls).
void InstallHostCallbacks(const HostCallbacks& callbacks);
const HostCallbacks& GetHostCallbacks();
