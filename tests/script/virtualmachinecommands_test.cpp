// The game's command implementer: the engine structures scripts hold (effects, events, locations) made,
// compared, copied, saved and loaded through it, and its debugger texts.
#include "base/resgff.h"
#include "combat/gameeffect.h"
#include "script/scriptevent.h"
#include "script/scriptlocation.h"
#include "script/virtualmachinecommands.h"

#include "support/gffbuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Calls the implementer directly, without a virtual machine. Structures travel as void pointers
// with a kind number that must match them. What is created, copied or loaded belongs to the
// caller, who gives it back through DestroyGameDefinedStructure with the same kind.
class EngineStructureTest : public ::testing::Test
{
protected:
    // The structure saved by the implementer into a GFF image, the image's field count in the saved
    // struct, and the structure loaded back.
    void* RoundTrip(int32_t kind, const void* pStructure, int32_t* pSavedFields = nullptr)
    {
        const vesktest::Bytes image = vesktest::BuildGff("TST ", [&](CResGFF& gff, const CResStruct& top) {
            // Saving takes a pointer to a struct that is not const, and the callback receives a
            // const one.
            CResStruct copy = top;
            EXPECT_EQ(m_commands.SaveGameDefinedStructure(kind, pStructure, &gff, &copy), 1);
        });
        vesktest::ServicedGff gff(image, "TST ");
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        if (pSavedFields != nullptr)
        {
            CResStruct saved;
            // The structure is saved in a nested struct, so its fields are counted there and not
            // in the top level.
            EXPECT_EQ(gff.GetStructField(&saved, &top, "GameDefinedStrct"), 1);
            *pSavedFields = gff.GetFieldCount(&saved);
        }
        void* pLoaded = nullptr;
        EXPECT_EQ(m_commands.LoadGameDefinedStructure(kind, &pLoaded, &gff, &top), 1);
        return pLoaded;
    }

    CVirtualMachineCommands m_commands;
};

// Two events with equal lists are equal even when their types are 11 and 44, so the type has to be
// checked separately after loading.
TEST_F(EngineStructureTest, EventsCompareTheirListsButNotTheirType)
{
    CScriptEvent a;
    CScriptEvent b;
    a.m_nType = 11;
    b.m_nType = 44;
    for (CScriptEvent* e : {&a, &b})
    {
        e->SetInteger(0, 5);
        e->SetString(1, "Ferry");
        e->SetObject(0, 0x10000001u);
    }
    EXPECT_EQ(m_commands.GetEqualGameDefinedStructure(VM_STRUCTURE_EVENT, &a, &b), 1);
    b.SetString(1, "ferry");
    // This differs from the interpreter's own Equal on strings, which ignores case.
    EXPECT_EQ(m_commands.GetEqualGameDefinedStructure(VM_STRUCTURE_EVENT, &a, &b), 0) << "strings keep case";
    b.SetString(1, "Ferry");
    // The value 0.0 is not treated like a missing entry: one float against none makes the events
    // differ.
    b.SetFloat(0, 0.0f);
    EXPECT_EQ(m_commands.GetEqualGameDefinedStructure(VM_STRUCTURE_EVENT, &a, &b), 0) << "lists differ in length";

    // A script's index is refused beyond 1023 instead of growing the list.
    b.SetString(2000000000, "x");
    b.SetInteger(-1, 3);
    // Both calls above were ignored, the negative index as well as the huge one, so the lists keep
    // their lengths.
    EXPECT_EQ(b.m_aStrings.GetCount(), 2);
    EXPECT_EQ(b.m_aIntegers.GetCount(), 1);
    // Index 2 is within the limit and just past the end, so the list grows to three entries.
    b.SetString(2, "x");
    EXPECT_EQ(b.m_aStrings.GetCount(), 3);

    CScriptEvent* pLoaded = static_cast<CScriptEvent*>(RoundTrip(VM_STRUCTURE_EVENT, &a));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_nType, 11);
    EXPECT_EQ(m_commands.GetEqualGameDefinedStructure(VM_STRUCTURE_EVENT, pLoaded, &a), 1);
    m_commands.DestroyGameDefinedStructure(VM_STRUCTURE_EVENT, pLoaded);
}

TEST_F(EngineStructureTest, ALocationInAreaZeroAtTheOriginSavesNoFields)
{
    CScriptLocation origin;
    origin.m_nArea = 0;
    // Starts at -1 so that the 0 expected below can only come from the count.
    int32_t fields = -1;
    CScriptLocation* pLoaded = static_cast<CScriptLocation*>(RoundTrip(VM_STRUCTURE_LOCATION, &origin, &fields));
    EXPECT_EQ(fields, 0);
    ASSERT_NE(pLoaded, nullptr);
    // A field that was not saved must load as 0. Falling back on the default of a new location
    // would give 0xFFFFFFFF, which means no area.
    EXPECT_EQ(pLoaded->m_nArea, 0u) << "read back as area 0, not as no area";
    m_commands.DestroyGameDefinedStructure(VM_STRUCTURE_LOCATION, pLoaded);

    // Copying null gives a new default location instead of null.
    CScriptLocation* pDefault = static_cast<CScriptLocation*>(m_commands.CopyGameDefinedStructure(VM_STRUCTURE_LOCATION, nullptr));
    EXPECT_EQ(pDefault->m_nArea, 0xFFFFFFFFu);
    m_commands.DestroyGameDefinedStructure(VM_STRUCTURE_LOCATION, pDefault);
}

// Effects are compared by id alone. Newly created ones all have id 0 and so count as equal, while
// a copy keeps the id of its source along with its type and integers.
TEST_F(EngineStructureTest, EffectsCompareByIdAndCopiesKeepIt)
{
    CGameEffect* pFirst = static_cast<CGameEffect*>(m_commands.CreateGameDefinedStructure(VM_STRUCTURE_EFFECT));
    CGameEffect* pSecond = static_cast<CGameEffect*>(m_commands.CreateGameDefinedStructure(VM_STRUCTURE_EFFECT));
    EXPECT_EQ(pFirst->m_nId, 0u);
    EXPECT_EQ(m_commands.GetEqualGameDefinedStructure(VM_STRUCTURE_EFFECT, pFirst, pSecond), 1) << "both id 0";
    CGameEffect made(1);
    made.m_nType = 14;
    made.SetInteger(3, 8);
    CGameEffect* pCopy = static_cast<CGameEffect*>(m_commands.CopyGameDefinedStructure(VM_STRUCTURE_EFFECT, &made));
    EXPECT_EQ(pCopy->m_nId, made.m_nId);
    EXPECT_EQ(pCopy->m_nType, 14);
    EXPECT_EQ(pCopy->GetInteger(3), 8);
    EXPECT_EQ(m_commands.GetEqualGameDefinedStructure(VM_STRUCTURE_EFFECT, pCopy, &made), 1);
    // This also shows that the effect constructed with 1 received an id other than 0.
    EXPECT_EQ(m_commands.GetEqualGameDefinedStructure(VM_STRUCTURE_EFFECT, pCopy, pFirst), 0);
    // The local effect is left out because it was not allocated by the implementer.
    for (CGameEffect* p : {pFirst, pSecond, pCopy})
        m_commands.DestroyGameDefinedStructure(VM_STRUCTURE_EFFECT, p);
}

TEST_F(EngineStructureTest, KindsWithoutAStructureAndTheDebuggerTexts)
{
    EXPECT_EQ(m_commands.CreateGameDefinedStructure(5), nullptr);
    EXPECT_EQ(m_commands.GetGameDefinedStructureName(2), "location");
    EXPECT_TRUE(m_commands.GetGameDefinedStructureName(3).IsEmpty());
    EXPECT_EQ(m_commands.GetDebuggerLabel(6), "Step Into");
    // The list starts with one entry, so finding it empty shows that DebugObject clears what the
    // caller passed in, even for an unknown id.
    std::vector<CScriptDebugPair> pairs(1);
    m_commands.DebugObject(0x10000001u, pairs);
    EXPECT_TRUE(pairs.empty()) << "an id the registry does not hold";
    CScriptLocation location;
    location.m_nArea = 0x3A;
    m_commands.DebugGameDefinedStructure(VM_STRUCTURE_LOCATION, &location, pairs);
    // The two entries are the area, in lower-case hex without a prefix, and the position with six
    // decimals. The size must hold before they are indexed.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].m_sValue, "3a");
    EXPECT_EQ(pairs[1].m_sValue, "{0.000000,0.000000,0.000000}");
}

} // namespace
