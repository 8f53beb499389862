#include "base/lipsyncdata.h"

#include "base/bytecursor.h"
#include "base/qordebug.h"
#include "base/texttokens.h"
#include "platform/crt/crt.h"

#include <cstring>
#include <utility>

namespace
{

constexpr int kValuesPerKey = 26;
constexpr int kVisemes = 15;

// Truncates toward zero and keeps the low 8 bits, as the facial track's bytes were always made.
uint8_t ToByte(float value)
{
    return static_cast<uint8_t>(crt::FloatToInt(value) & 0xFF);
}

// Builds key `index` from the 26 values of its text line.
void BuildKey(const float values[kValuesPerKey], uint8_t* key, float* angles)
{
    int32_t top[3];
    SelectTopVisemes(values, top);
    for (int k = 0; k < 3; ++k)
    {
        key[2 * k] = ToByte(float(top[k] + 6) * 10.625f);
        key[2 * k + 1] = ToByte(values[top[k]] * 255.0f);
    }
    key[6] = ToByte(values[15] * 255.0f);
    key[7] = ToByte(values[16] * 255.0f);
    key[8] = ToByte((values[17] + values[18]) / 2.0f * 255.0f);

    static constexpr int kAngleSource[CLipSyncData::kKeyAngles] = {21, 19, 20, 22, 24, 23, 25};
    for (int a = 0; a < CLipSyncData::kKeyAngles; ++a)
        angles[a] = values[kAngleSource[a]];
}

// The lines left in [p, end) that the key reader would take (not blank), counted up to `most`.
int32_t CountKeyLines(const char* p, const char* end, int32_t most)
{
    int32_t lines = 0;
    while (p < end && lines < most)
    {
        while (p < end && (*p == '\0' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ' '))
            ++p;
        if (p >= end)
            break;
        ++lines;
        while (p < end && *p != '\0' && *p != '\n' && *p != '\r')
            ++p;
    }
    return lines;
}

} // namespace

void SelectTopVisemes(const float weights[15], int32_t codes[3])
{
    float w[kVisemes];
    int32_t index[kVisemes];
    for (int i = 0; i < kVisemes; ++i)
    {
        w[i] = weights[i];
        index[i] = i;
    }
    for (int pass = 0; pass < kVisemes - 1; ++pass)
    {
        for (int j = 0; j < kVisemes - 1 - pass; ++j)
        {
            if (w[j] < w[j + 1])
            {
                std::swap(w[j], w[j + 1]);
                std::swap(index[j], index[j + 1]);
            }
        }
    }
    for (int k = 0; k < 3; ++k)
        codes[k] = index[k];
}

void CLipSyncData::Reset()
{
    m_fTime = 0.0f;
    m_nHeader = 0;
    m_nFirstFrame = 0;
    m_nLastFrame = 0;
    m_pKeys.reset();
    m_pAngles.reset();
}

int32_t CLipSyncData::GetKeyCount() const
{
    const int64_t n = int64_t(m_nLastFrame) - m_nFirstFrame;
    return n > 0 ? static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n) : 0;
}

int CLipSyncData::ParseText(char* begin, char* end)
{
    if (!begin)
        return 1;
    m_pKeys.reset();
    m_pAngles.reset();

    char* cursor = begin;
    int32_t length = 0;
    // The rest of the next non-empty line as [line, line + length), or null at the end.
    auto nextLine = [&]() -> const char*
    {
        char* line = ParseNextToken(cursor, end, &length);
        if (line)
            cursor = line + length;
        return line;
    };

    // Four header blocks, each a skipped line and a line of values.
    if (!nextLine())
        return 1;
    const char* line = nextLine();
    if (!line)
        return 1;
    ScanFloat(line, line + length, m_fTime);
    for (int i = 0; i < 2; ++i)
    {
        if (!nextLine() || !(line = nextLine()))
            return 1;
        int32_t unused = 0;
        ScanInt(line, line + length, unused);
    }
    if (!nextLine() || !(line = nextLine()))
        return 1;
    const char* lineEnd = line + length;
    if (ScanInt(line, lineEnd, m_nHeader) && ScanInt(line, lineEnd, m_nFirstFrame))
        ScanInt(line, lineEnd, m_nLastFrame);

    int32_t keys = GetKeyCount();
    if (keys <= 0)
        return 1;
    // Every key needs a line of its own: the table ends with the last line present (its last frame moved
    // to match), so a count from the file never sizes more than the text holds.
    const int32_t present = CountKeyLines(cursor, end, keys);
    if (present < keys)
    {
        QOR_WARNING("CLipSyncData::ParseText(): fewer key lines than frames; the table ends with the text");
        keys = present;
        m_nLastFrame = m_nFirstFrame + keys;
        if (keys == 0)
            return 1;
    }
    m_pKeys.reset(new uint8_t[size_t(keys) * kKeyBytes]());
    m_pAngles.reset(new float[size_t(keys) * kKeyAngles]());

    // Values missing from a line keep those of the line before.
    float values[kValuesPerKey] = {};
    for (int32_t k = 0; k < keys; ++k)
    {
        line = nextLine();
        if (!line)
            break;
        lineEnd = line + length;
        int32_t frame = 0;
        if (ScanInt(line, lineEnd, frame))
        {
            for (int v = 0; v < kValuesPerKey; ++v)
                if (!ScanFloat(line, lineEnd, values[v]))
                    break;
        }
        BuildKey(values, m_pKeys.get() + size_t(k) * kKeyBytes, m_pAngles.get() + size_t(k) * kKeyAngles);
    }
    return 1;
}

int CLipSyncData::Copy(const void* image, uint32_t size)
{
    Reset();
    if (!image || size < kBinaryHeaderSize)
    {
        QOR_WARNING("CLipSyncData::Copy(): lip-sync data too short");
        return 0;
    }
    CByteReader data(image, size);
    m_fTime = data.ReadF32();
    m_nHeader = data.ReadI32();
    m_nFirstFrame = data.ReadI32();
    m_nLastFrame = data.ReadI32();

    const int64_t keys = int64_t(m_nLastFrame) - m_nFirstFrame;
    if (keys < 0)
    {
        QOR_WARNING("CLipSyncData::Copy(): last frame before the first");
        Reset();
        return 0;
    }
    if (keys == 0)
        return 1;
    const uint64_t needed = kBinaryHeaderSize + uint64_t(keys) * (kKeyBytes + kKeyAngles * 4);
    if (needed > size)
    {
        QOR_WARNING("CLipSyncData::Copy(): key count runs past the data");
        Reset();
        return 0;
    }
    m_pKeys.reset(new uint8_t[size_t(keys) * kKeyBytes]);
    data.ReadBytes(m_pKeys.get(), size_t(keys) * kKeyBytes);
    m_pAngles.reset(new float[size_t(keys) * kKeyAngles]);
    for (size_t i = 0; i < size_t(keys) * kKeyAngles; ++i)
        m_pAngles[i] = data.ReadF32();
    return 1;
}

std::vector<uint8_t> CLipSyncData::ToBinary() const
{
    std::vector<uint8_t> out;
    CByteWriter writer(out);
    writer.WriteF32(m_fTime).WriteI32(m_nHeader).WriteI32(m_nFirstFrame).WriteI32(m_nLastFrame);
    const int32_t keys = (m_pKeys && m_pAngles) ? GetKeyCount() : 0;
    if (keys > 0)
    {
        writer.WriteBytes(m_pKeys.get(), size_t(keys) * kKeyBytes);
        for (size_t i = 0; i < size_t(keys) * kKeyAngles; ++i)
            writer.WriteF32(m_pAngles[i]);
    }
    return out;
}
