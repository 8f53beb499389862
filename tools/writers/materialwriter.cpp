/*
 * Serialises one material as a size word and a fixed-size record. The order of the write calls is
 * the file layout, so a field added or moved shifts whatever comes after it.
 */
#include "writers/materialwriter.h"

#include <stdexcept>

namespace veskwriters
{

Bytes BuildMaterial(const MabMaterial& m)
{
    Bytes bytes;
    CByteWriter w(bytes);
    w.WriteI32(kMabRecordSize).WriteI32(m.renderPathId).WriteI32(m.opacity1).WriteI32(m.opacity2);
    for (float f : {m.cubeMultiplier, m.bumpCoordMultiplier, m.terrainCoordMultiplier, m.falloff, m.waterAlpha})
        w.WriteF32(f);
    // The two zero bytes fill the flags up to four, which keeps the floats after them on a 4-byte
    // boundary.
    w.WriteU8(m.bumpMapIsSpecular).WriteU8(m.doubleSided).WriteU16(0);
    for (float f : m.diffuse)
        w.WriteF32(f);
    for (float f : m.ambient)
        w.WriteF32(f);
    // The texture reference words are the reader's own; the file leaves them zero.
    w.WriteZeros(24);
    w.WriteI32(m.blendSrc).WriteI32(m.blendDest).WriteI32(m.refCount);
    for (const std::string& name : m.textures)
    {
        // The limit leaves at least one byte of padding in each 32-byte slot.
        if (name.size() > 31)
            throw std::invalid_argument("material texture name longer than 31 characters: " + name);
        w.WritePaddedString(name, 32);
    }
    w.WriteI32(m.id);
    return bytes;
}

} // namespace veskwriters
