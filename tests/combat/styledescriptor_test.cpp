// A style descriptor's saved form: only what differs from its defaults is written, a saved descriptor
// comes back whole (resistances too), and older or edited fields load as the readers expect; and the
// modifier codes that effects change a style through.
#include "combat/styledescriptor.h"

#include "base/resgff.h"
#include "combat/styletable.h"
#include "support/gffbuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

namespace
{
using vesktest::Bytes;

// Saves the style into the top-level struct of a new image. Save's own result comes out through
// pResult, because the return value is the image; callers that don't need it pass nothing.
Bytes SaveImage(const CStyleDescriptor& style, int* pResult = nullptr)
{
    return vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
        CResStruct element = top;
        const int result = style.Save(&gff, &element);
        if (pResult != nullptr)
            *pResult = result;
    });
}

// The labels of the top-level struct's fields.
std::set<std::string> TopLabels(const Bytes& image)
{
    vesktest::ServicedGff gff(image, "SAV ");
    EXPECT_EQ(gff.Result(), 1);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    std::set<std::string> labels;
    for (const char* label :
         {"StyleId", "StyleSchool", "StyleLevel", "StyleAdvanceInfo", "StyleLevelInfo", "StyleHealthMod", "StyleChiMod",
          "StyleFocusMod", "StyleDrunkMod", "StyleHealthOpp", "StyleChiOpp", "StyleFocusOpp", "StyleDrunkOpp",
          "StyleEffectOpp", "StyleHealthBlk", "StyleChiBlk", "StyleFocusBlk", "StyleDrunkBlk", "StyleEffectBlk",
          "VisualEffect", "VisualEffectNode", "ImpactEffect", "SpeedMult", "HealSpeed", "ChiHealCost",
          "TimeSpentInStyle", "ChiChMult", "NameRef", "DescRef", "IconRef", "Duration", "WeaponCount", "WeaponRef",
          "SecWeaponCount", "SecWeaponRef", "DurationMult", "RangeMult", "AOEMult", "FillByChoices", "FirstLoad",
          "ResistList"})
    {
        // -1 stands for a label that is absent, so fields of whatever type count as present.
        if (gff.GetFieldType(&top, label, -1) >= 0)
            labels.insert(label);
    }
    // A field saved under an unlisted label would escape the probing above but still raise the
    // struct's count.
    EXPECT_EQ(int32_t(labels.size()), gff.GetFieldCount(&top)) << "a field outside the descriptor's labels";
    return labels;
}

// Loads the top-level struct of the image into a cleared descriptor; LoadFromGff's result.
int LoadImage(CStyleDescriptor& style, const Bytes& image)
{
    vesktest::ServicedGff gff(image, "SAV ");
    EXPECT_EQ(gff.Result(), 1);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    // Clearing first matters because a load keeps the multipliers a struct lacks; without it,
    // values from an earlier use of the descriptor could show through.
    style.Clear();
    return style.LoadFromGff(gff, &top);
}

// A struct built by `fill`, always with an empty "ResistList" unless `withResistList` is false.
Bytes Struct(const std::function<void(CResGFF&, const CResStruct&)>& fill, bool withResistList = true)
{
    return vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
        fill(gff, top);
        // LoadFromGff returns 0 for a struct without this list, so most cases need it only to get
        // a successful load.
        if (withResistList)
        {
            CResList list;
            gff.AddListField(&list, &top, "ResistList");
        }
    });
}

TEST(StyleDescriptorTest, ANewDescriptorWritesOnlyItsIdTheMultipliersAndFirstLoadZero)
{
    // What a new style takes from the style table.
    CStyleTableEntry record;
    record.m_nNameStrRef = 4100;
    record.m_nDescStrRef = 4101;
    record.m_fHealSpeed = 1.0f;
    record.m_fChiHealCost = 1.0f;
    CStyleTable::Shared().SetEntry(7, std::move(record));
    CStyleDescriptor style;
    // Level, school and the rest stay at their defaults; only the id and the record's values are
    // set, which keeps the expected label set short.
    style.InitFromStyle(7, 0);
    int result = 0;
    const Bytes image = SaveImage(style, &result);
    EXPECT_EQ(result, 1);
    // A heal speed and a chi cost of 1 equal the defaults and are left out, as is the empty icon.
    // The three multipliers are expected although nothing changed them, so they are written
    // whatever their value.
    EXPECT_EQ(TopLabels(image), (std::set<std::string>{"StyleId", "NameRef", "DescRef", "DurationMult", "RangeMult",
                                                       "AOEMult", "FirstLoad", "ResistList"}));

    vesktest::ServicedGff gff(image, "SAV ");
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    // The fallback is 1, so reading 0 proves that the field is in the file and holds 0.
    EXPECT_EQ(gff.ReadFieldInt(&top, "FirstLoad", nullptr, 1), 0);

    // A saved descriptor does not take the style table's values again.
    record = CStyleTableEntry();
    // All three values differ from the saved ones, so a load that went back to the table would be
    // seen in the checks below.
    record.m_fHealSpeed = 5.0f;
    record.m_fChiHealCost = 6.0f;
    record.m_nNameStrRef = 1;
    CStyleTable::Shared().SetEntry(7, std::move(record));
    CStyleDescriptor back;
    EXPECT_EQ(LoadImage(back, image), 1);
    CStyleTable::Shared().Clear();
    EXPECT_EQ(back.m_nStyleId, 7);
    // The level was not in the file, so this 1 is the default of the load.
    EXPECT_EQ(back.m_nStyleLevel, 1);
    EXPECT_EQ(back.m_nNameRef, 4100);
    EXPECT_FLOAT_EQ(back.m_fHealSpeed, 1.0f);
    EXPECT_FLOAT_EQ(back.m_fChiHealCost, 1.0f);
    EXPECT_STREQ(back.m_sVisualEffectNode.CStr(), "Root");
    // The 0 is what keeps a saved descriptor from being filled from the table; a blueprint has no
    // such field and loads as 1.
    EXPECT_EQ(back.m_nFirstLoad, 0);
    EXPECT_TRUE(back.m_lstResistances.empty());
}

TEST(StyleDescriptorTest, EveryChangedFieldAndTheResistancesComeBack)
{
    CStyleDescriptor style;
    // Brings the descriptor to its defaults, so that each assignment below is a real difference
    // that Save has to write.
    style.Clear();
    style.m_nStyleId = 12;
    style.m_nSchool = 3;
    style.m_nStyleLevel = 9;
    // The top bit is set to show that the value survives as unsigned and is not cut or turned
    // negative on the way.
    style.m_nAdvanceInfo = 0x80000005u;
    // The upper 32 bits hold 3 and the lower 1, so losing one half or swapping the two would give
    // a different number.
    style.m_nLevelInfo = 0x0000000300000001ull; // both halves
    // The factors run 1.5, 1.75, 2.0 and so on. None equals the default of 1, and no two are
    // alike, so a value saved under a neighbour's label would be noticed.
    for (int i = 0; i < CStyleDescriptor::kFactorCount; ++i)
        style.m_aFactors[i] = 1.5f + 0.25f * float(i);
    // 0 is a real value here, as the default is -1; it must be written and not taken for "nothing
    // set". The same goes for the chi cost of 0 below, whose default is 1.
    style.m_nVisualEffect = 0;
    style.m_sVisualEffectNode = CQorString("HandBone");
    style.m_nImpactEffect = 44;
    style.m_fSpeedMult = 1.5f;
    style.m_fHealSpeed = 2.5f;
    style.m_fChiHealCost = 0.0f;
    style.m_fTimeSpentInStyle = 61.5f;
    style.m_fChiChMult = 3.0f;
    style.m_nNameRef = 10;
    style.m_nDescRef = 11;
    style.m_sIconRef = CQorString("ic_style12");
    style.m_nDuration = 3;
    style.m_nWeaponCount = 2;
    style.m_sWeaponRef = CQorString("w_staff");
    style.m_nSecWeaponCount = 1;
    style.m_sSecWeaponRef = CQorString("w_fan");
    style.m_fDurationMult = 0.75f;
    style.m_fRangeMult = 2.0f;
    style.m_fAOEMult = 4.0f;
    style.m_nFillByChoices = 1;
    // An id of 0 and a negative amount are both valid entries, and the order of the list has to be
    // kept as well.
    style.m_lstResistances = {{4, 0.5f}, {0, -1.25f}};
    int result = 0;
    const Bytes image = SaveImage(style, &result);
    EXPECT_EQ(result, 1);
    // 41 is the number of labels TopLabels knows, the 14 factors among them. A field added to the
    // descriptor changes this number and that list together.
    EXPECT_EQ(TopLabels(image).size(), 41u) << "every field differs from its default";

    CStyleDescriptor back;
    ASSERT_EQ(LoadImage(back, image), 1);
    EXPECT_EQ(back.m_nStyleId, 12);
    EXPECT_EQ(back.m_nSchool, 3);
    EXPECT_EQ(back.m_nStyleLevel, 9);
    EXPECT_EQ(back.m_nAdvanceInfo, 0x80000005u);
    EXPECT_EQ(back.m_nLevelInfo, 0x0000000300000001ull);
    // The label in the message tells which of the factors was lost, since the loop index alone
    // says little.
    for (int i = 0; i < CStyleDescriptor::kFactorCount; ++i)
        EXPECT_FLOAT_EQ(back.m_aFactors[i], 1.5f + 0.25f * float(i)) << CStyleDescriptor::kFactorLabels[i];
    EXPECT_EQ(back.m_nVisualEffect, 0);
    EXPECT_STREQ(back.m_sVisualEffectNode.CStr(), "HandBone");
    EXPECT_EQ(back.m_nImpactEffect, 44);
    EXPECT_FLOAT_EQ(back.m_fSpeedMult, 1.5f);
    EXPECT_FLOAT_EQ(back.m_fHealSpeed, 2.5f);
    EXPECT_FLOAT_EQ(back.m_fChiHealCost, 0.0f);
    EXPECT_FLOAT_EQ(back.m_fTimeSpentInStyle, 61.5f);
    EXPECT_FLOAT_EQ(back.m_fChiChMult, 3.0f);
    EXPECT_EQ(back.m_nNameRef, 10);
    EXPECT_EQ(back.m_nDescRef, 11);
    EXPECT_STREQ(back.m_sIconRef.CStr(), "ic_style12");
    EXPECT_EQ(back.m_nDuration, 3);
    EXPECT_EQ(back.m_nWeaponCount, 2);
    EXPECT_STREQ(back.m_sWeaponRef.CStr(), "w_staff");
    EXPECT_EQ(back.m_nSecWeaponCount, 1);
    EXPECT_STREQ(back.m_sSecWeaponRef.CStr(), "w_fan");
    EXPECT_FLOAT_EQ(back.m_fDurationMult, 0.75f);
    EXPECT_FLOAT_EQ(back.m_fRangeMult, 2.0f);
    EXPECT_FLOAT_EQ(back.m_fAOEMult, 4.0f);
    EXPECT_EQ(back.m_nFillByChoices, 1);
    // Must hold before the entries are indexed, or a short list would be read past its end.
    ASSERT_EQ(back.m_lstResistances.size(), 2u);
    EXPECT_EQ(back.m_lstResistances[0].m_nResistanceId, 4);
    EXPECT_FLOAT_EQ(back.m_lstResistances[0].m_fAmount, 0.5f);
    EXPECT_EQ(back.m_lstResistances[1].m_nResistanceId, 0);
    EXPECT_FLOAT_EQ(back.m_lstResistances[1].m_fAmount, -1.25f);
}

TEST(StyleDescriptorTest, OlderAndEditedFieldsLoadAsTheReadersExpect)
{
    // `fill` writes the fields under test into the struct, and `check` looks at the descriptor
    // loaded from it.
    struct Case
    {
        const char* what;
        std::function<void(CResGFF&, const CResStruct&)> fill;
        std::function<void(const CStyleDescriptor&)> check;
    };
    // None of these structs has a "FirstLoad", so each loads as a blueprint's with the style id 0.
    // The values written here survive only because the shared style table has no record 0; one
    // left behind by another test would replace the heal speeds. The NaN case matters because NaN
    // compares false with everything, so a plain "below 1" test would let it pass.
    const Case cases[] = {
        {"a heal speed below 1 is raised",
         [](CResGFF& gff, const CResStruct& s) { gff.WriteFieldFloat(&s, 0.5f, "HealSpeed"); },
         [](const CStyleDescriptor& d) { EXPECT_FLOAT_EQ(d.m_fHealSpeed, 1.0f); }},
        {"a NaN heal speed is raised",
         [](CResGFF& gff, const CResStruct& s) { gff.WriteFieldFloat(&s, std::nanf(""), "HealSpeed"); },
         [](const CStyleDescriptor& d) { EXPECT_FLOAT_EQ(d.m_fHealSpeed, 1.0f); }},
        {"a whole-number heal speed",
         [](CResGFF& gff, const CResStruct& s) { gff.WriteFieldInt(&s, 3, "HealSpeed"); },
         [](const CStyleDescriptor& d) { EXPECT_FLOAT_EQ(d.m_fHealSpeed, 3.0f); }},
        {"a stored level 0 is level 1",
         [](CResGFF& gff, const CResStruct& s) { gff.WriteFieldByte(&s, 0, "StyleLevel"); },
         [](const CStyleDescriptor& d) { EXPECT_EQ(d.m_nStyleLevel, 1); }},
        {"fill by choices as an Int",
         [](CResGFF& gff, const CResStruct& s) { gff.WriteFieldInt(&s, 1, "FillByChoices"); },
         [](const CStyleDescriptor& d) { EXPECT_EQ(d.m_nFillByChoices, 1); }},
        {"absent fields take the load's defaults",
         [](CResGFF&, const CResStruct&) {},
         [](const CStyleDescriptor& d) {
             EXPECT_EQ(d.m_nStyleId, 0);
             EXPECT_STREQ(d.m_sVisualEffectNode.CStr(), "Root");
             EXPECT_EQ(d.m_nNameRef, 0);
             // -1 means no effect, because 0 is a valid one.
             EXPECT_EQ(d.m_nVisualEffect, -1);
             // An absent "FirstLoad" reads as 1, which is how a blueprint is told from a saved
             // descriptor.
             EXPECT_EQ(d.m_nFirstLoad, 1);
             EXPECT_FLOAT_EQ(d.m_fAOEMult, 1.0f);
         }},
        {"a resistance lacking a label is dropped",
         [](CResGFF& gff, const CResStruct& s) {
             // Of the three elements the first has only a style, the second only an amount and the
             // third both. Only the third is kept, so the missing half is not filled with a
             // default.
             CResList list;
             gff.AddListField(&list, &s, "ResistList");
             CResStruct e;
             gff.AddListElement(&e, &list, 0);
             gff.WriteFieldInt(&e, 2, "ResistStyle");
             // AddListElement points `e` at the new element, so the writes that follow no longer
             // touch the one before.
             gff.AddListElement(&e, &list, 0);
             gff.WriteFieldFloat(&e, 0.5f, "ResistAmount");
             gff.AddListElement(&e, &list, 0);
             gff.WriteFieldInt(&e, 6, "ResistStyle");
             gff.WriteFieldFloat(&e, 1.5f, "ResistAmount");
         },
         [](const CStyleDescriptor& d) {
             ASSERT_EQ(d.m_lstResistances.size(), 1u);
             EXPECT_EQ(d.m_lstResistances[0].m_nResistanceId, 6);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The resistance case brings its own list.
        const bool ownList = std::string(c.what).find("resistance") != std::string::npos;
        CStyleDescriptor style;
        // The choice is made from the case's text: the word "resistance" in `what` means that
        // `fill` has already added a "ResistList", and Struct must not add a second one. Wording a
        // new case has to respect this.
        EXPECT_EQ(LoadImage(style, Struct(c.fill, !ownList)), 1);
        c.check(style);
    }

    CStyleDescriptor style;
    EXPECT_EQ(LoadImage(style, Struct([](CResGFF& gff, const CResStruct& s) { gff.WriteFieldDword(&s, 3, "StyleId"); },
                                      false)),
              0)
        << "no \"ResistList\"";
    // A result of 0 does not mean an untouched descriptor: the id was read before the missing list
    // made the load fail.
    EXPECT_EQ(style.m_nStyleId, 3) << "the data fields are still read";

    // Multipliers absent from the struct keep what the descriptor had.
    style.m_fRangeMult = 2.5f;
    vesktest::ServicedGff gff(Struct([](CResGFF&, const CResStruct&) {}), "SAV ");
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    // LoadData is called directly, because LoadImage would clear the descriptor and with it the
    // 2.5 that has to stay.
    EXPECT_EQ(style.LoadData(gff, &top), 1);
    EXPECT_FLOAT_EQ(style.m_fRangeMult, 2.5f);
}

TEST(StyleDescriptorTest, ABlueprintsDescriptorTakesTheStyleTablesValues)
{
    CStyleTableEntry record;
    record.m_fHealSpeed = 4.0f;
    record.m_fChiHealCost = 0.5f;
    record.m_nNameStrRef = 20;
    record.m_nDescStrRef = 21;
    record.m_cIcon = "ic_two";
    record.m_nDuration = 6;
    record.m_nWeaponCount = 1;
    record.m_cWeaponModel = "w_two";
    record.m_nSecWeaponCount = 2;
    record.m_cSecWeaponModel = "w_fan";
    // The record differs from each field written into the struct below, so every check shows which
    // of the two sources won.
    CStyleTable::Shared().SetEntry(2, std::move(record));
    CStyleDescriptor style;
    // No "FirstLoad": a blueprint's descriptor.
    EXPECT_EQ(LoadImage(style, Struct([](CResGFF& gff, const CResStruct& s) {
                  gff.WriteFieldDword(&s, 2, "StyleId");
                  gff.WriteFieldFloat(&s, 9.0f, "HealSpeed");
                  gff.WriteFieldInt(&s, 3, "NameRef");
                  // "w_old" and the count of 5 would be an outdated blueprint's weapons; neither
                  // may reach the descriptor.
                  gff.WriteFieldString(&s, CQorString("w_old"), "WeaponRef");
                  gff.WriteFieldInt(&s, 5, "WeaponCount");
              })),
              1);
    CStyleTable::Shared().Clear();
    // 4 is the table's value; the struct's own 9 was overwritten, as were its name reference of 3
    // and its weapon.
    EXPECT_FLOAT_EQ(style.m_fHealSpeed, 4.0f);
    EXPECT_FLOAT_EQ(style.m_fChiHealCost, 0.5f);
    EXPECT_EQ(style.m_nNameRef, 20);
    EXPECT_EQ(style.m_nDescRef, 21);
    // Names are compared without regard to case, so the test does not depend on how the record
    // stores their letters.
    EXPECT_STRCASEEQ(style.m_sIconRef.CStr(), "ic_two");
    EXPECT_EQ(style.m_nDuration, 6);
    EXPECT_STRCASEEQ(style.m_sWeaponRef.CStr(), "w_two");
    EXPECT_EQ(style.m_nSecWeaponCount, 2);
    // The weapons to load are the table's; none is loaded yet.
    EXPECT_EQ(style.GetLoadedWeapon(), CResRef("w_two"));
    // In spite of the name, the loaded counts already hold what is to be loaded, 1 primary and 2
    // secondaries, while GetWeapons stays null until the models are actually brought in.
    EXPECT_EQ(style.GetLoadedWeaponCount(), 1);
    EXPECT_EQ(style.GetLoadedSecWeaponCount(), 2);
    EXPECT_EQ(style.GetWeapons(), nullptr);
}

TEST(StyleDescriptorTest, ModifierCodesReachTheirValuesAndANewResistanceIsAppended)
{
    CStyleDescriptor style;
    style.Clear();
    // One entry, for id 3, gives code 1003 something to find while 1004 finds nothing.
    style.m_lstResistances = {{3, 2.0f}};
    struct Case
    {
        int32_t code;
        float* expected;
    };
    // Codes 0 to 13 are indices into the factors, 14 to 20 the single values, and 1000 plus an id
    // the resistance for that id, so 1003 is the entry of id 3. The test compares addresses and
    // not values, as several of these fields hold the same number. Codes in the gaps give null,
    // and so does 1004, since looking up a resistance does not create it.
    for (const Case& c : {Case{0, &style.m_aFactors[CStyleDescriptor::kHealthMod]},
                          Case{8, &style.m_aFactors[CStyleDescriptor::kEffectOpp]},
                          Case{13, &style.m_aFactors[CStyleDescriptor::kEffectBlk]}, Case{14, &style.m_fSpeedMult},
                          Case{15, &style.m_fHealSpeed}, Case{16, &style.m_fChiChMult}, Case{17, &style.m_fRangeMult},
                          Case{18, &style.m_fDurationMult}, Case{19, &style.m_fAOEMult},
                          Case{20, &style.m_fChiHealCost}, Case{1003, &style.m_lstResistances[0].m_fAmount},
                          Case{21, nullptr}, Case{-1, nullptr}, Case{999, nullptr}, Case{1004, nullptr}})
        EXPECT_EQ(style.GetModifier(c.code), c.expected) << c.code;

    // With 0 as last argument the amount is added, 1 + 0.25 = 1.25. With 1 it replaces the value:
    // the second call gives 0.25, where a subtraction would have given 1.
    style.ApplyModifier(1, 0.25f, 0);
    EXPECT_FLOAT_EQ(style.m_aFactors[CStyleDescriptor::kChiMod], 1.25f);
    style.ApplyModifier(1, 0.25f, 1);
    EXPECT_FLOAT_EQ(style.m_aFactors[CStyleDescriptor::kChiMod], 0.25f);
    style.ApplyModifier(1003, 0.5f, 0);
    EXPECT_FLOAT_EQ(style.m_lstResistances[0].m_fAmount, 2.5f);
    // GetModifier found nothing for this code, but applying it appends an entry for id 4 that
    // starts at the given amount.
    style.ApplyModifier(1004, 0.5f, 0);
    ASSERT_EQ(style.m_lstResistances.size(), 2u);
    EXPECT_EQ(style.m_lstResistances[1].m_nResistanceId, 4);
    EXPECT_FLOAT_EQ(style.m_lstResistances[1].m_fAmount, 0.5f);
    // 50 lies between the single values and the resistances, so it must not be taken for a
    // resistance and appended.
    style.ApplyModifier(50, 1.0f, 1);
    EXPECT_EQ(style.m_lstResistances.size(), 2u) << "an unknown code changes nothing";

    // Level 2 option 3 and level 12 option 5.
    style.m_nLevelInfo = (1ull << (5 + 2)) | (1ull << (55 + 4));
    // Each level has five bits, so option o of level n sits at bit 5 * (n - 1) + (o - 1): level 2
    // option 3 is bit 7 and level 12 option 5 is bit 59. Bits that high need the 64-bit constant
    // 1ull, as shifting an int that far is undefined.
    EXPECT_TRUE(style.IsLevelOptionChosen(2, 3));
    EXPECT_TRUE(style.IsLevelOptionChosen(12, 5));
    EXPECT_FALSE(style.IsLevelOptionChosen(2, 2));
    EXPECT_FALSE(style.IsLevelOptionChosen(1, 3));
    // Twelve levels of five options use 60 bits. Level 13, level 0 and option 0 lie outside and
    // count as not chosen; computed blindly, level 0 would even give a negative shift.
    EXPECT_FALSE(style.IsLevelOptionChosen(13, 1));
    EXPECT_FALSE(style.IsLevelOptionChosen(0, 1));
    EXPECT_FALSE(style.IsLevelOptionChosen(2, 0));
}

} // namespace
