/*
 * Derives letter probabilities from sample names and writes them as a letter-table file. FromNames
 * starts with Empty, counts letters into the tables, then turns each row of counts into a running
 * distribution. WriteLetterTables takes such tables, or hand-filled ones, and puts their rows in
 * the file's order.
 */
#include "writers/letterwriter.h"

#include "writers/bytes.h"


namespace veskwriters
{

LetterTables LetterTables::Empty(int n)
{
    LetterTables t;
    t.n = n;
    const size_t nn = size_t(n) * size_t(n);
    for (int p = 0; p < 3; ++p)
    {
        t.single[p].assign(size_t(n), 0.0f);
        t.pair[p].assign(nn, 0.0f);
        t.triple[p].assign(nn * size_t(n), 0.0f);
    }
    return t;
}

namespace
{
// Turns each row of counts into a cumulative distribution rising to 1.0 (rows without counts stay 0).
void Accumulate(std::vector<float>& table, int n)
{
    for (size_t row = 0; row + size_t(n) <= table.size(); row += size_t(n))
    {
        float total = 0.0f;
        for (int k = 0; k < n; ++k)
            total += table[row + size_t(k)];
        if (total <= 0.0f)
            continue;
        float running = 0.0f;
        for (int k = 0; k < n; ++k)
        {
            running += table[row + size_t(k)];
            table[row + size_t(k)] = k == n - 1 ? 1.0f : running / total;
        }
    }
}
} // namespace

LetterTables LetterTables::FromNames(const std::vector<std::string>& names)
{
    // Letters a to z use 0 to 25, so columns 26 and 27 never receive a count.
    constexpr int n = 28;
    LetterTables t = Empty(n);
    for (const std::string& name : names)
    {
        std::vector<int> letters;
        for (char c : name)
            if (c >= 'a' && c <= 'z')
                letters.push_back(c - 'a');
        const size_t count = letters.size();
        // Other characters are dropped first, so "Anna" shrinks to three letters and is skipped.
        // Four are needed to give the start table three and still leave one for the end.
        if (count < 4)
            continue;
        t.single[0][size_t(letters[0])] += 1.0f;
        t.pair[0][size_t(letters[0]) * n + size_t(letters[1])] += 1.0f;
        t.triple[0][(size_t(letters[0]) * n + size_t(letters[1])) * n + size_t(letters[2])] += 1.0f;
        for (size_t i = 3; i < count; ++i)
        {
            // The last letter counts towards the end table, those between towards the middle one.
            // For "anna" the start triple is a, n, n at (0 * 28 + 13) * 28 + 13 = 377, and the end
            // triple is n, n, a.
            const int position = i + 1 == count ? 2 : 1;
            t.triple[position][(size_t(letters[i - 2]) * n + size_t(letters[i - 1])) * n + size_t(letters[i])] +=
                1.0f;
        }
    }
    for (int p = 0; p < 3; ++p)
    {
        Accumulate(t.single[p], n);
        Accumulate(t.pair[p], n);
        Accumulate(t.triple[p], n);
    }
    return t;
}

std::vector<uint8_t> WriteLetterTables(const LetterTables& tables)
{
    std::vector<uint8_t> bytes;
    CByteWriter out(bytes);
    const size_t n = size_t(tables.n);
    out.WriteString("LTR V1.0");
    out.WriteU8(uint8_t(tables.n));
    auto put = [&out](const std::vector<float>& table, size_t at, size_t count)
    {
        // Entries past the end of a short table are written as 0, which keeps the file's size
        // fixed by n alone.
        for (size_t i = 0; i < count; ++i)
            out.WriteF32(at + i < table.size() ? table[at + i] : 0.0f);
    };
    for (int p = 0; p < 3; ++p)
        put(tables.single[p], 0, n);
    // The start, middle and end rows of one leading letter lie side by side, rather than one whole
    // table after another.
    for (size_t i = 0; i < n; ++i)
        for (int p = 0; p < 3; ++p)
            put(tables.pair[p], i * n, n);
    for (size_t ij = 0; ij < n * n; ++ij)
        for (int p = 0; p < 3; ++p)
            put(tables.triple[p], ij * n, n);
    return bytes;
}

} // namespace veskwriters
