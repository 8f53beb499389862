/*
 * Writes a lip-sync table as text or as binary. Frame numbers and counts in the header come from
 * the caller and are not checked against the keys.
 */
#include "writers/lipwriter.h"

#include <cstdio>

namespace veskwriters
{

namespace
{
// Six significant digits, without trailing zeros: 0.5 stays "0.5".
std::string LipNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", double(value));
    return text;
}
} // namespace

std::string BuildLipText(const LipText& lip)
{
    std::string text = "time\n" + LipNumber(lip.timeMs) + "\n";
    text += "keys\n" + std::to_string(lip.keys.size()) + "\n";
    text += "rate\n30\n";
    text += "frames\n" + std::to_string(lip.header) + " " + std::to_string(lip.firstFrame) + " " +
            std::to_string(lip.lastFrame) + "\n";
    for (const LipTextKey& key : lip.keys)
    {
        text += std::to_string(key.frame);
        for (float value : key.values)
            text += " " + LipNumber(value);
        text += "\n";
    }
    return text;
}

Bytes BuildBip(const BipTable& bip)
{
    Bytes out;
    CByteWriter writer(out);
    writer.WriteF32(bip.timeMs).WriteI32(bip.header).WriteI32(bip.firstFrame).WriteI32(bip.lastFrame);
    for (const BipKey& key : bip.keys)
        writer.WriteBytes(key.bytes.data(), key.bytes.size());
    // A second pass, because the angles follow the byte records of the whole table: with two keys
    // they start at 16 + 2 * 9 = 34.
    for (const BipKey& key : bip.keys)
        for (float angle : key.angles)
            writer.WriteF32(angle);
    return out;
}

} // namespace veskwriters
