// CLipSyncData: the lip-sync table of one spoken line, built from lip-sync text (3004 "lip") or copied
// from its binary form (3028 "bip"). Per key it holds 9 bytes for the facial track (three pose code and
// weight pairs, then three trailing weights) and 7 head and eye angles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CLipSyncData
{
public:
    static constexpr int32_t kKeyBytes = 9;
    static constexpr int32_t kKeyAngles = 7;
    // Offset of the key bytes in the binary form (time, header integer, first and last frame).
    static constexpr uint32_t kBinaryHeaderSize = 16;

    // Parses the text form in [begin, end), writing a NUL at the end of each line read. A null text
    // gives 1 without reading. Missing header lines or values leave their fields as they were; values
    // missing from a key line keep those of the line before. With fewer key lines than frames the table
    // has a key per line (the last frame follows), so its counts never exceed the text.
    int ParseText(char* begin, char* end);
    // Copies the binary form of `size` bytes; 0, with a warning and no tables, when the last frame lies
    // before the first or the counts do not fit in it.
    int Copy(const void* image, uint32_t size);
    // The binary form of the table (tools and tests write bip files with it).
    std::vector<uint8_t> ToBinary() const;

    // last − first, or 0 when negative.
    int32_t GetKeyCount() const;
    // Time value × 0.001 + 0.3 seconds.
    float GetDuration() const { return m_fTime * 0.001f + 0.3f; }

    // Hand the tables over to a new owner.
    std::unique_ptr<uint8_t[]> TakeKeys() { return std::move(m_pKeys); }
    std::unique_ptr<float[]> TakeAngles() { return std::move(m_pAngles); }

    float m_fTime = 0.0f;
    int32_t m_nHeader = 0;
    int32_t m_nFirstFrame = 0;
    int32_t m_nLastFrame = 0;
    std::unique_ptr<uint8_t[]> m_pKeys;
    std::unique_ptr<float[]> m_pAngles;

private:
    void Reset();
};

// The three strongest of 15 viseme weights, strongest first: a descending bubble sort of (weight, index)
// pairs that swaps only when the earlier weight is strictly smaller, so equal weights keep index order.
void SelectTopVisemes(const float weights[15], int32_t codes[3]);
