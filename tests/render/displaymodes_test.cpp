/*
 * Checks how display mode records sort and link, what they read from an adapter, and how the
 * format helpers count bits. A recording Direct3D object stands in for the hardware, so a test
 * fills in Adapter(0) first and builds its DisplayModeRecord afterwards. Records link themselves
 * into a list through their ListNode base, while the test owns them and only walks the list.
 */
#include "render/displaymodes.h"

#include "platform/d3d9/recording/recordingdevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Copies the pointers from head to the null at the end. The result is a snapshot: it does not
// follow later inserts or removals and must be taken again after them. The cast holds only while
// the list contains nothing but DisplayModeRecord nodes.
std::vector<const DisplayModeRecord*> ListOf(ListNode* head)
{
    std::vector<const DisplayModeRecord*> records;
    for (ListNode* node = head; node; node = node->GetNext())
        records.push_back(static_cast<const DisplayModeRecord*>(node));
    return records;
}

struct Mode
{
    UINT width, height;
    D3DFORMAT format;
    UINT refresh;
};

TEST(DisplayModes, RecordsSortByWidthHeightBitsThenRefreshAndLeaveTheirListWhenDestroyed)
{
    ScopedRecordingDirect3D d3d;
    // The order is mixed so that each key has to decide somewhere: 640 before 800 by width, 480
    // before 800 by height, 16 bits before 32 at 800x600, and 60 Hz before 75 Hz for the same size
    // and depth.
    const Mode inserted[] = {{800, 600, D3DFMT_X8R8G8B8, 75},
                             {640, 480, D3DFMT_X8R8G8B8, 60},
                             {800, 600, D3DFMT_X8R8G8B8, 60},
                             {800, 600, D3DFMT_R5G6B5, 85},
                             {640, 800, D3DFMT_R5G6B5, 60}};
    std::vector<std::unique_ptr<DisplayModeRecord>> records;
    ListNode* ascending = nullptr;
    for (const Mode& m : inserted)
    {
        records.push_back(std::make_unique<DisplayModeRecord>(m.width, m.height, m.format, m.refresh, 0, 0,
                                                              false, d3d.get()));
        // The head is passed by address because a record that sorts first has to become the new
        // head, as the first insert does with the null head.
        records.back()->InsertSorted(&ascending, true);
    }
    // 800x600 at 16 bits and 85 Hz precedes 32 bits at 60 Hz, so depth outranks refresh rate.
    // 640x800 precedes 800x600, so width outranks height.
    const Mode expected[] = {{640, 480, D3DFMT_X8R8G8B8, 60},
                             {640, 800, D3DFMT_R5G6B5, 60},
                             {800, 600, D3DFMT_R5G6B5, 85},
                             {800, 600, D3DFMT_X8R8G8B8, 60},
                             {800, 600, D3DFMT_X8R8G8B8, 75}};
    std::vector<const DisplayModeRecord*> list = ListOf(ascending);
    // A wrong length must stop the test here, because the loop uses the list's size to index the
    // five expected entries.
    ASSERT_EQ(list.size(), 5u);
    for (size_t i = 0; i < list.size(); i++)
    {
        EXPECT_EQ(list[i]->m_nWidth, expected[i].width) << i;
        EXPECT_EQ(list[i]->m_nHeight, expected[i].height) << i;
        EXPECT_EQ(list[i]->m_nBits, expected[i].format == D3DFMT_R5G6B5 ? 16u : 32u) << i;
        EXPECT_EQ(list[i]->m_nRefreshRate, expected[i].refresh) << i;
    }

    // Descending order reverses it (re-inserting moves a record from its old list).
    ListNode* descending = nullptr;
    for (auto& record : records)
        record->InsertSorted(&descending, false);
    // Once the last record has moved over, the old head must be null, or it would still point into
    // the other list.
    EXPECT_EQ(ascending, nullptr);
    list = ListOf(descending);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.front()->m_nRefreshRate, 75u);
    EXPECT_EQ(list.back()->m_nWidth, 640u);
    EXPECT_EQ(list.back()->m_nHeight, 480u);

    // Destroying the head and a middle record keeps the list whole.
    const DisplayModeRecord* head = list.front();
    const DisplayModeRecord* middle = list[2];
    // The addresses in list go stale for the two destroyed records, so list is taken again before
    // it is read.
    for (auto& record : records)
        if (record.get() == head || record.get() == middle)
            record.reset();
    list = ListOf(descending);
    ASSERT_EQ(list.size(), 3u);
    // Positions 0 (75 Hz) and 2 (16 bits) are gone, which leaves 800x600 at 60 Hz, 640x800 and
    // 640x480.
    EXPECT_EQ(list.front()->m_nRefreshRate, 60u);
    EXPECT_EQ(list.front()->GetPrev(), nullptr);
    // 640x800 used to follow the destroyed middle record, so its back link must now reach the new
    // head.
    EXPECT_EQ(list[1]->GetPrev(), list[0]);
}

TEST(DisplayModes, MultisampleListReadsNoneThenFewestToMostSamples)
{
    ScopedRecordingDirect3D d3d;
    // The types are given out of order, and the non-maskable one gets no entry: the count of 3 is
    // NONE, 2 samples and 4 samples.
    d3d->Adapter(0).multisampleTypes = {D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_NONMASKABLE,
                                        D3DMULTISAMPLE_2_SAMPLES};
    DisplayModeRecord record(1024, 768, D3DFMT_X8R8G8B8, 60, 0, 0, false, d3d.get());

    ASSERT_EQ(record.m_nMultisampleCount, 3u);
    ASSERT_NE(record.GetEntry(0), nullptr);
    EXPECT_EQ(record.GetEntry(0)->m_Type, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(record.GetEntry(1)->m_Type, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(record.GetEntry(2)->m_Type, D3DMULTISAMPLE_4_SAMPLES);
    // An index equal to the count and a negative one both give null.
    EXPECT_EQ(record.GetEntry(3), nullptr);
    EXPECT_EQ(record.GetEntry(-1), nullptr);
}

TEST(DisplayModes, StencilDepthFormatPrefersD24S8ThenD24X4S4ThenD15S1)
{
    struct Case
    {
        std::vector<D3DFORMAT> supported;
        UINT expectedCount;
        D3DFORMAT expected; // D3DFMT_UNKNOWN: none
    };
    // The count covers depth formats with and without stencil, so the second case has 4. The third
    // lists D15S1 ahead of D24X4S4 and still expects D24X4S4, so the adapter's order does not
    // decide.
    const Case cases[] = {
        {{D3DFMT_D24X8, D3DFMT_D16}, 2, D3DFMT_UNKNOWN},
        {{D3DFMT_D24S8, D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D32}, 4, D3DFMT_D24S8},
        {{D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D16}, 3, D3DFMT_D24X4S4},
        {{D3DFMT_D15S1}, 1, D3DFMT_D15S1},
        {{}, 0, D3DFMT_UNKNOWN},
    };
    for (const Case& c : cases)
    {
        ScopedRecordingDirect3D d3d;
        d3d->Adapter(0).depthFormats = c.supported;
        DisplayModeRecord record(640, 480, D3DFMT_X8R8G8B8, 60, 0, 0, true, d3d.get());
        EXPECT_EQ(record.m_nDepthFormatCount, c.expectedCount);
        const FormatEntry* found = record.FindStencilDepthFormat();
        if (c.expected == D3DFMT_UNKNOWN)
        {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->m_Format, c.expected);
    }

    EXPECT_EQ(FormatEntry(D3DFMT_D15S1).m_nStencilBits, 1);
    EXPECT_EQ(FormatEntry(D3DFMT_D24X4S4).m_nStencilBits, 4);
    EXPECT_EQ(FormatEntry(D3DFMT_D24S8).m_nStencilBits, 8);
    EXPECT_EQ(FormatEntry(D3DFMT_D32).m_nStencilBits, 0);
}

TEST(DisplayModes, FormatBits)
{
    struct Case
    {
        D3DFORMAT format;
        UINT colour, alpha;
    };
    // The alpha column also counts unused X bits, so X8R8G8B8 is 24 + 8 = 32 and X1R5G5B5 is 15 +
    // 1 = 16. A nonzero alpha count therefore does not prove that a format stores alpha.
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, 24, 8}, {D3DFMT_A8R8G8B8, 24, 8}, {D3DFMT_R8G8B8, 24, 0},
        {D3DFMT_R5G6B5, 16, 0},   {D3DFMT_X1R5G5B5, 15, 1}, {D3DFMT_A4R4G4B4, 12, 4},
        {D3DFMT_R3G3B2, 8, 0},    {D3DFMT_A8R3G3B2, 8, 8},  {D3DFMT_A2B10G10R10, 30, 2},
        {D3DFMT_DXT1, 8, 8},      {D3DFMT_DXT5, 8, 8},      {D3DFMT_A8, 0, 0},
        {D3DFMT_D24S8, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FormatColourBits(c.format), c.colour) << c.format;
        EXPECT_EQ(FormatAlphaBits(c.format), c.alpha) << c.format;
        EXPECT_EQ(FormatBitsPerPixel(c.format), c.colour + c.alpha) << c.format;
    }
}

} // namespace
