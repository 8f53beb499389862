// The engine interface's stored switches, the surface-material table and the memory meter.
#include "scene/verdaninterface.h"

#include <gtest/gtest.h>

namespace
{

TEST(VerdanInterfaceTest, BrightnessBelowZeroBecomesZero)
{
    SetBrightness(-0.5f);
    EXPECT_FLOAT_EQ(GetBrightness(), 0.0f);
    SetBrightness(1.5f);
    EXPECT_FLOAT_EQ(GetBrightness(), 1.5f);
}

TEST(VerdanInterfaceTest, SurfaceMaterialTableIsCopiedWithColumnDefaults)
{
    uint8_t walk[3] = {1, 0, 1};
    uint8_t trigger[3] = {0, 0, 1};
    SetSurfaceMaterialTable(3, 2, walk, nullptr, trigger, nullptr, nullptr);
    walk[0] = 0; // the table holds its own copy

    EXPECT_EQ(GetSurfaceMaterialCount(), 3);
    EXPECT_EQ(GetTriggerSurfaceMaterial(), 2);
    EXPECT_EQ(GetSurfaceMaterialFlag(0, 0), 1);
    EXPECT_EQ(GetSurfaceMaterialFlag(1, 0), 0);
    EXPECT_EQ(GetSurfaceMaterialFlag(1, 1), 1); // no drivable column: 1
    EXPECT_EQ(GetSurfaceMaterialFlag(2, 2), 1);
    EXPECT_EQ(GetSurfaceMaterialFlag(2, 3), 0); // no flare-block column: 0
    // Out of range gives 0.
    EXPECT_EQ(GetSurfaceMaterialFlag(-1, 0), 0);
    EXPECT_EQ(GetSurfaceMaterialFlag(3, 0), 0);
    EXPECT_EQ(GetSurfaceMaterialFlag(0, 5), 0);

    SetSurfaceMaterialTable(0, 0x40000000, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetSurfaceMaterialFlag(0, 0), 0);
}

TEST(VerdanInterfaceTest, ScreenTintSetsBothColoursPairSetsEach)
{
    SetScreenTint(0.5f, 0.25f, 0.125f, 0.4f);
    EngineColour a, b;
    float amountA = 0.0f, amountB = 0.0f;
    GetScreenTintPair(&a, &amountA, &b, &amountB);
    EXPECT_FLOAT_EQ(b.g, 0.25f);
    EXPECT_FLOAT_EQ(amountB, 0.4f);

    SetScreenTintPair({1, 1, 1}, 0.0f, {1, 1, 1}, 0.4f);
    GetScreenTint(nullptr, &amountA);
    GetScreenTintPair(nullptr, nullptr, nullptr, &amountB);
    EXPECT_FLOAT_EQ(amountA, 0.0f);
    EXPECT_FLOAT_EQ(amountB, 0.4f);
}

TEST(VerdanInterfaceTest, TextureFrameUpdateSamplesTheMemoryMeter)
{
    SetAvailableMemorySampler([] { return 2048.0f; });
    TextureFrameUpdate();
    EXPECT_FLOAT_EQ(GetAvailablePhysicalMemoryKB(), 2048.0f);
    SetAvailableMemorySampler(nullptr);
    TextureFrameUpdate();
    EXPECT_GT(GetAvailablePhysicalMemoryKB(), 0.0f);
}

} // namespace
