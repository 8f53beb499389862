// Blueprints: what each template class reads from its GFF, and how objects share one parsed blueprint
// through the resource manager (parse once, count demands, give back, delete with the last holder).
#include "objects/areablueprint.h"
#include "objects/blueprint.h"
#include "objects/creatureblueprint.h"
#include "objects/objectblueprints.h"
#include "world/polygon.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "platform/win32/system.h"
#include "support/archivebuilder.h"
#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Fill = std::function<void(CResGFF&, const CResStruct&)>;

// Writes a script table struct "Scripts" under `parent` holding `label` = `script` pairs.
void AddScripts(CResGFF& gff, const CResStruct& parent,
                const std::vector<std::pair<const char*, const char*>>& scripts)
{
    CResStruct s;
    // The ASSERT works here because the helper returns void. A failure leaves this helper alone;
    // the calling lambda and the test go on, so later expectations may fail as well.
    ASSERT_EQ(gff.AddStructField(&s, &parent, "Scripts", 0), 1);
    // An empty list still leaves a "Scripts" struct in the file, now without fields. Tests pass {}
    // for that case, since a present but empty struct reads differently from a missing one.
    for (const auto& [label, script] : scripts)
        gff.WriteFieldResRef(&s, CResRef(script), label);
}

// A stored name in lower case (names are kept upper case), "<none>" for no name.
std::string Name(const CResRef* script)
{
    // A blueprint answers null for a slot that holds no script, so a test table can list such
    // slots next to the filled ones and compare plain strings.
    if (script == nullptr)
        return "<none>";
    std::string name = script->CStr();
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, and a plain char may be negative.
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// A scratch install with a base services object and a resource manager whose sources are the folder
// "bp" (alias "BP:") and, when a test adds it, the key file "chitin" with its BIF.
class BlueprintTest : public ::testing::Test
{
protected:
    // Runs after the members are built, so m_dir already exists. The two globals are saved before
    // they are replaced, and the base is installed before the manager is constructed. The "BP"
    // alias must exist before AddFolder passes "BP:" to the manager.
    void SetUp() override
    {
        // 256ull << 20 is 268435456 bytes, that is 256 MiB. The override is in place before the
        // manager is created and TearDown takes it back with 0, so the tests do not depend on the
        // memory of the machine.
        SetPhysicalMemoryOverride(256ull << 20);
        m_pBase = new CQorBase(nullptr);
        m_pPreviousBase = g_pQorBase;
        g_pQorBase = m_pBase;
        m_pBase->GetAliasList()->AddAlias("BP", "bp");
        vesktest::MakeDirs(m_dir.Join("bp"));
        vesktest::MakeDirs(m_dir.Join("data"));
        m_pPreviousResMan = g_pResMan;
        m_pResMan = new CQorResMan;
        g_pResMan = m_pResMan;
    }
    // Undoes SetUp in reverse: the manager goes while g_pQorBase still points at the base of this
    // test, then the base goes. Blueprints must be dropped by the test body before this point. The
    // scratch folder is a member and outlives both objects.
    void TearDown() override
    {
        delete m_pResMan;
        g_pResMan = m_pPreviousResMan;
        g_pQorBase = m_pPreviousBase;
        delete m_pBase;
        SetPhysicalMemoryOverride(0);
    }

    // Writes the GFF "bp/<name>.<ext>" of the file type and adds the folder (again) so it is found.
    void PutGff(const std::string& fileName, const char* fileType, const Fill& fill)
    {
        // The extension in fileName and the fileType in the header are independent. Tests use that
        // to store a file whose header contradicts its extension, such as "wrong.snd" with "WAY ".
        // The file lands on disk here; the tests call AddFolder after their last PutGff.
        vesktest::WriteFile(m_dir.Join("bp/" + fileName), vesktest::BuildGff(fileType, fill));
    }
    void AddFolder() { ASSERT_EQ(m_pResMan->AddDirectory("BP:"), 1); }

    // Acquires the blueprint of one file for the duration of `check`, then drops it.
    template <class T>
    void WithBlueprint(const char* name, const std::function<void(T&)>& check, uint16_t resType = T::kResType)
    {
        // T::kResType suits classes that serve one resource type. CSoundObjectBlueprint serves
        // sounds and waypoints, so its test passes the type for each file.
        CRes* res = CBlueprint::Acquire<T>(CResRef(name), resType);
        ASSERT_NE(res, nullptr);
        // A failed ASSERT inside `check` returns from that lambda alone, so the Drop below still
        // runs and the blueprint is not left behind for TearDown.
        check(*static_cast<T*>(res));
        // Drop takes the pointer by reference and sets it to null, which the next line checks. Any
        // other copy of the pointer must not be used afterwards unless it has a hold of its own.
        CBlueprint::Drop(res);
        EXPECT_EQ(res, nullptr);
    }

    // Declared first and so destroyed last: the files remain on disk for as long as the other
    // members exist.
    vesktest::ScopedTempDir m_dir;
    vesktest::BoxCapture m_boxes;
    CQorBase* m_pBase = nullptr;
    // The globals as they were before SetUp, put back by TearDown so that one test does not leave
    // its services to the next.
    CQorBase* m_pPreviousBase = nullptr;
    CQorResMan* m_pResMan = nullptr;
    CQorResMan* m_pPreviousResMan = nullptr;
};

// ---- What the readers take from the file ----

TEST_F(BlueprintTest, CreatureReadsLooksStatsAndScripts)
{
    PutGff("guard.cre", "CRE ",
           [](CResGFF& gff, const CResStruct& top)
           {
               gff.WriteFieldString(&top, CQorString("ss_guard"), "SoundSet");
               CResStruct looks;
               gff.AddStructField(&looks, &top, "Looks", 0);
               gff.WriteFieldByte(&looks, 1, "Gender");
               // A negative value on purpose, to show that the reader raises it to 0, while the
               // absent case of other fields is tested separately.
               gff.WriteFieldInt(&looks, -4, "Appearance");
               gff.WriteFieldInt(&looks, 3, "HeadType");
               // Tint components are stored from -1 to 1 and read back from 0 to 1. The three
               // values fit (v + 1) / 2: -1 gives 0, 0 gives 0.5 and 1 gives 1.
               gff.WriteFieldVector(&looks, Vector{-1.0f, 0.0f, 1.0f}, "DecalTint");
               CResStruct stats;
               gff.AddStructField(&stats, &top, "Stats", 0);
               CQorLocString name;
               name.m_nStrRef = 42;
               gff.WriteFieldLocString(&stats, name, "FNameText");
               gff.WriteFieldResRef(&stats, CResRef("guard_dlg"), "Conversation");
               // HealthBase and FocusBase are written while ChiBase and DrunkBase are left out, so
               // the same struct shows both stored values and the default of 10.
               gff.WriteFieldDword(&stats, 55, "HealthBase");
               gff.WriteFieldDword(&stats, 7, "FocusBase");
               gff.WriteFieldDword(&stats, 300, "ExperienceValue");
               gff.WriteFieldInt(&stats, 2, "Rank");
               gff.WriteFieldByte(&stats, 1, "AutoBalance");
               AddScripts(gff, top,
                          {{"OnHeartBeat", "c_hb"},
                           {"OnPerception", "c_per"},
                           {"OnPerceptionVan", "c_van"},
                           {"OnDamaged", "c_dmg"},
                           {"OnConversation", "c_conv"},
                           {"OnSpawn", "c_spawn"},
                           {"OnDeath", "c_death"},
                           {"OnBlocked", "c_block"},
                           {"OnUserDefined", "c_ud"},
                           {"OnClicked", "c_click"},
                           {"OnDead", "c_dead"},
                           // Labels of other classes and empty names leave their slots empty.
                           {"OnEnter", "c_enter"},
                           {"OnUse", ""}});
           });
    AddFolder();

    WithBlueprint<CCreatureBlueprint>(
        "guard",
        [](CCreatureBlueprint& bp)
        {
            EXPECT_TRUE(bp.IsParsed());
            EXPECT_STREQ(bp.GetSoundset().CStr(), "ss_guard");
            EXPECT_EQ(bp.GetGender(), 1);
            EXPECT_EQ(bp.GetAppearance(), 0); // negative appearances become 0
            EXPECT_EQ(bp.GetHeadType(), 3);
            EXPECT_FLOAT_EQ(bp.GetDecalTint().x, 0.0f);
            EXPECT_FLOAT_EQ(bp.GetDecalTint().y, 0.5f);
            EXPECT_FLOAT_EQ(bp.GetDecalTint().z, 1.0f);
            EXPECT_EQ(bp.GetFullName().m_nStrRef, 42);
            EXPECT_EQ(Name(&bp.GetConversation()), "guard_dlg");
            EXPECT_EQ(bp.GetHealthBase(), 55u);
            EXPECT_EQ(bp.GetChiBase(), 10u); // absent bases default to 10
            EXPECT_EQ(bp.GetFocusBase(), 7u);
            EXPECT_EQ(bp.GetDrunkBase(), 10u);
            EXPECT_EQ(bp.GetExperienceValue(), 300u);
            EXPECT_EQ(bp.GetRank(), 2);
            EXPECT_EQ(bp.GetAutoBalance(), 1);

            // Slot numbers are common to the blueprint classes: OnClicked is 7 and OnUserDefined
            // is 3 for triggers and placeables too. Slots 1 and 25 belong to OnEnter and OnUse,
            // one a foreign label here and the other stored with an empty name. -1 and 30 show
            // that numbers outside the table answer null. OnDeath (5) and OnDead (26) are separate
            // slots.
            const std::pair<int32_t, const char*> slots[] = {
                {0, "c_hb"},     {15, "c_per"},  {24, "c_van"},   {4, "c_dmg"},   {13, "c_conv"},
                {20, "c_spawn"}, {5, "c_death"}, {22, "c_block"}, {3, "c_ud"},    {7, "c_click"},
                {26, "c_dead"},  {1, "<none>"},  {25, "<none>"},  {-1, "<none>"}, {30, "<none>"},
            };
            for (const auto& [slot, script] : slots)
                EXPECT_EQ(Name(bp.GetScript(slot)), script) << "slot " << slot;
        });
}

// Tells apart two kinds of default: the values a constructor sets and the values the reader
// supplies for absent fields. The reader never reaches the stats here, so the constructor's values
// show.
TEST_F(BlueprintTest, CreatureMissingARequiredStructKeepsConstructorValues)
{
    // Without "Looks" the reader stops after the sound set; the blueprint still counts as parsed.
    PutGff("bare.cre", "CRE ",
           [](CResGFF& gff, const CResStruct& top)
           {
               gff.WriteFieldString(&top, CQorString("ss_bare"), "SoundSet");
               // "Stats" and "Scripts" hold real data, so the empty results below come from the
               // reader stopping early and not from data missing in the file.
               CResStruct stats;
               gff.AddStructField(&stats, &top, "Stats", 0);
               gff.WriteFieldDword(&stats, 99, "HealthBase");
               AddScripts(gff, top, {{"OnSpawn", "c_spawn"}});
           });
    AddFolder();

    WithBlueprint<CCreatureBlueprint>("bare",
                                      [](CCreatureBlueprint& bp)
                                      {
                                          EXPECT_TRUE(bp.IsParsed());
                                          // IsParsed and this result answer different questions.
                                          // The file was opened and accepted, so IsParsed is true;
                                          // a required struct was missing, so reading it again
                                          // answers 0. Code that needs complete data cannot rely
                                          // on IsParsed alone.
                                          EXPECT_EQ(bp.ReadBlueprint(), 0);
                                          EXPECT_STREQ(bp.GetSoundset().CStr(), "ss_bare");
                                          EXPECT_EQ(bp.GetHeadType(), -1);
                                          // The middle of the 0 to 1 range, which is also what a
                                          // stored tint component of 0 reads as.
                                          EXPECT_FLOAT_EQ(bp.GetDecalTint().x, 0.5f);
                                          EXPECT_FLOAT_EQ(bp.GetDecalTint().z, 0.5f);
                                          EXPECT_EQ(bp.GetFullName().m_nStrRef, -1);
                                          // Neither the stored 99 nor the default of 10: that
                                          // default is applied while "Stats" is read, and the
                                          // reader stopped before it. 0 is the value from
                                          // construction.
                                          EXPECT_EQ(bp.GetHealthBase(), 0u);
                                          EXPECT_EQ(bp.GetScript(20), nullptr);
                                          // Entry 49 is the last valid one and 50 is the first
                                          // past the end, so the bounds check is tested on both
                                          // sides. Entry 49 is also zeroed although nothing was
                                          // read into it.
                                          ASSERT_NE(bp.GetEntry(49), nullptr);
                                          EXPECT_EQ(bp.GetEntry(49)->m_nFirst, 0);
                                          EXPECT_EQ(bp.GetEntry(50), nullptr);
                                      });
}

TEST_F(BlueprintTest, AreaReadsSoundEnvironmentsZonesAndMap)
{
    PutGff(
        "town.are", "ARE ",
        [](CResGFF& gff, const CResStruct& top)
        {
            gff.WriteFieldResRef(&top, CResRef("town_lyt"), "Layout");
            // The empty "OnHeartBeat" must leave slot 0 without a script, the same as if the label
            // were absent.
            AddScripts(gff, top, {{"OnCreate", "a_create"}, {"OnUserDefined", "a_ud"}, {"OnHeartBeat", ""}});
            CResList environments;
            gff.AddListField(&environments, &top, "SoundEnvironment");
            // Music states of (first, second, third): the later zones inherit what they leave at 0.
            const int32_t music[][2] = {{4, 9}, {0, 3}, {0, 0}};
            // The three elements are appended first with their music alone. `e` goes out of scope
            // on each pass, so the first element is fetched again by index below to receive its
            // other fields.
            for (const auto& m : music)
            {
                CResStruct e;
                gff.AddListElement(&e, &environments, 0);
                gff.WriteFieldInt(&e, m[0], "MusicState");
                gff.WriteFieldInt(&e, m[1], "CombatMusicState");
            }
            CResStruct first;
            gff.GetListElement(&first, &environments, 0);
            gff.WriteFieldString(&first, CQorString("hall"), "RoomName");
            gff.WriteFieldInt(&first, 12, "Reverb");
            gff.WriteFieldFloat(&first, 0.25f, "Attenuation");
            CResList sounds;
            gff.AddListField(&sounds, &first, "AmbientSoundsLis");
            CResStruct a;
            // "wind" has a cue and nothing else, "fire" also switches both flags off. Together
            // they show that Active and Attenuate count as 1 when absent and that a stored 0 is
            // respected.
            gff.AddListElement(&a, &sounds, 0);
            gff.WriteFieldString(&a, CQorString("wind"), "SoundCue");
            CResStruct b;
            gff.AddListElement(&b, &sounds, 0);
            gff.WriteFieldString(&b, CQorString("fire"), "SoundCue");
            gff.WriteFieldByte(&b, 0, "Active");
            gff.WriteFieldByte(&b, 0, "Attenuate");

            CResList zones;
            gff.AddListField(&zones, &top, "EnvironmentList");
            CResStruct zone;
            gff.AddListElement(&zone, &zones, 0);
            gff.WriteFieldDword(&zone, 2, "Index");
            CResList geometry;
            gff.AddListField(&geometry, &zone, "Geometry");
            // The corners are chosen so that each bound comes from a different coordinate: X runs
            // from -1 to 5 and Y from -2 to 4. The second corner has a height of 1, to show that z
            // is kept as well.
            for (const Vector& v : {Vector{1, -2, 0}, Vector{5, 3, 1}, Vector{-1, 4, 0}})
            {
                CResStruct vertex;
                gff.AddListElement(&vertex, &geometry, 0);
                gff.WriteFieldVector(&vertex, v, "Vertex");
            }
            CResStruct bare;
            gff.AddListElement(&bare, &zones, 0); // no outline: kept, empty
            gff.WriteFieldResRef(&top, CResRef("town_map"), "AreaMap");
            // The height is left out, so the width shows a stored value and the height shows its
            // default of 256.
            gff.WriteFieldInt(&top, 1024, "AreaMapWidth");
        });
    AddFolder();

    WithBlueprint<CAreaBlueprint>(
        "town",
        [](CAreaBlueprint& bp)
        {
            EXPECT_EQ(Name(&bp.GetLayout()), "town_lyt");
            EXPECT_EQ(Name(bp.GetOnCreateScript()), "a_create");
            EXPECT_EQ(Name(bp.GetScript(3)), "a_ud");
            // Null, not a pointer to an invalid name: callers can tell a missing script by the
            // pointer alone.
            EXPECT_EQ(bp.GetScript(0), nullptr);

            ASSERT_EQ(bp.GetNumberEnvironments(), 3);
            // Zeros are filled from the first environment, field by field, not from the one
            // before. The second, {0, 3}, takes 4 and keeps its own 3. The third, {0, 0}, becomes
            // {4, 9}; had it inherited from the second it would be {4, 3}.
            const int32_t expected[][2] = {{4, 9}, {4, 3}, {4, 9}};
            for (int32_t i = 0; i < 3; i++)
            {
                EXPECT_EQ(bp.GetSoundEnvironment(i)->m_nMusicState, expected[i][0]) << i;
                EXPECT_EQ(bp.GetSoundEnvironment(i)->m_nCombatMusicState, expected[i][1]) << i;
            }
            // An index equal to the count answers null, so a loop that runs one too far gets no
            // stray element.
            EXPECT_EQ(bp.GetSoundEnvironment(3), nullptr);
            const CSoundEnvironment& hall = *bp.GetSoundEnvironment(0);
            EXPECT_STREQ(hall.m_sRoomName.CStr(), "hall");
            EXPECT_EQ(hall.m_nReverb, 12);
            EXPECT_FLOAT_EQ(hall.m_fAttenuation, 0.25f);
            ASSERT_EQ(hall.m_aAmbientSounds.size(), 2u);
            EXPECT_STREQ(hall.m_aAmbientSounds[0].m_sSoundCue.CStr(), "wind");
            EXPECT_EQ(hall.m_aAmbientSounds[0].m_bActive, 1);
            EXPECT_EQ(hall.m_aAmbientSounds[0].m_bAttenuate, 1);
            EXPECT_EQ(hall.m_aAmbientSounds[1].m_bActive, 0);
            EXPECT_EQ(hall.m_aAmbientSounds[1].m_bAttenuate, 0);

            ASSERT_EQ(bp.GetNumberEnvironmentTriggers(), 2);
            const CEnvironmentTrigger& zone = *bp.GetSoundEnvironmentTrigger(0);
            EXPECT_EQ(zone.m_nIndex, 2);
            ASSERT_EQ(zone.m_Polygon.GetVertexCount(), 3);
            EXPECT_FLOAT_EQ(zone.m_Polygon.GetVertex(1)->z, 1.0f);
            EXPECT_FLOAT_EQ(zone.m_Polygon.GetMinX(), -1.0f);
            EXPECT_FLOAT_EQ(zone.m_Polygon.GetMaxX(), 5.0f);
            EXPECT_FLOAT_EQ(zone.m_Polygon.GetMinY(), -2.0f);
            EXPECT_FLOAT_EQ(zone.m_Polygon.GetMaxY(), 4.0f);
            // A zone without an outline is not skipped, which keeps zone numbers in step with the
            // list in the file. Code that walks the zones must accept a polygon with no corners.
            EXPECT_EQ(bp.GetSoundEnvironmentTrigger(1)->m_Polygon.GetVertexCount(), 0);

            EXPECT_EQ(Name(&bp.GetMapImage()), "town_map");
            EXPECT_EQ(bp.GetMapImageWidth(), 1024);
            EXPECT_EQ(bp.GetMapImageHeight(), 256);
        });
}

// Covers the edges of the music rule and of the optional data: there is no earlier environment for
// the first one to inherit from, and the file has neither an "EnvironmentList" nor an "AreaMap".
TEST_F(BlueprintTest, AreaFirstEnvironmentWithoutMusicKeepsZeroAndAbsentListsAreEmpty)
{
    PutGff("quiet.are", "ARE ",
           [](CResGFF& gff, const CResStruct& top)
           {
               gff.WriteFieldResRef(&top, CResRef("quiet_lyt"), "Layout");
               AddScripts(gff, top, {});
               CResList environments;
               gff.AddListField(&environments, &top, "SoundEnvironment");
               for (int32_t music : {0, 0})
               {
                   CResStruct e;
                   gff.AddListElement(&e, &environments, 0);
                   gff.WriteFieldInt(&e, music, "MusicState");
               }
           });
    PutGff("nolayout.are", "ARE ",
           [](CResGFF& gff, const CResStruct& top) {
               AddScripts(gff, top, {{"OnCreate", "a_create"}});
           });
    AddFolder();

    WithBlueprint<CAreaBlueprint>("quiet",
                                  [](CAreaBlueprint& bp)
                                  {
                                      ASSERT_EQ(bp.GetNumberEnvironments(), 2);
                                      EXPECT_EQ(bp.GetSoundEnvironment(0)->m_nMusicState, 0);
                                      // The second environment looks to the first for its music
                                      // and finds 0 there, so 0 is a possible final value and not
                                      // a sign that reading failed.
                                      EXPECT_EQ(bp.GetSoundEnvironment(1)->m_nMusicState, 0);
                                      EXPECT_EQ(bp.GetNumberEnvironmentTriggers(), 0);
                                      // The default width is 512 while the default height is 256,
                                      // so the two are not interchangeable.
                                      EXPECT_EQ(bp.GetMapImageWidth(), 512);
                                      EXPECT_FALSE(bp.GetMapImage().IsValid());
                                  });
    // Without a layout the reader stops before the scripts.
    WithBlueprint<CAreaBlueprint>("nolayout",
                                  [](CAreaBlueprint& bp)
                                  {
                                      // As with a creature lacking a required struct, the file
                                      // counts as parsed although ReadBlueprint answers 0, and the
                                      // "OnCreate" in the file is never taken.
                                      EXPECT_TRUE(bp.IsParsed());
                                      EXPECT_EQ(bp.ReadBlueprint(), 0);
                                      EXPECT_EQ(bp.GetOnCreateScript(), nullptr);
                                  });
}

// One file for each class, placed in the same folder, which is added once after the last file is
// written. Each script table also carries a label its class does not read, to show that foreign
// labels are ignored and not stored.
TEST_F(BlueprintTest, TriggerPlaceableStoreAndCrowdReadTheirFields)
{
    PutGff("door.trg", "TRG ",
           [](CResGFF& gff, const CResStruct& top)
           {
               for (const char* label : {"IsOneShot", "IsTrap", "IsAreaTrans", "IsDetectable", "IsDisarmable",
                                         "IsFlagged", "AutoRemoveKey", "IsHenchmanData"})
                   gff.WriteFieldByte(&top, 1, label);
               // 513 does not fit in a byte: cut to eight bits it would become 1. The value
               // therefore shows that the full word survives.
               gff.WriteFieldWord(&top, 513, "LoadScreen");
               gff.WriteFieldByte(&top, 6, "LinkedToFlags");
               gff.WriteFieldString(&top, CQorString("wp_gate"), "LinkedToTag");
               gff.WriteFieldString(&top, CQorString("market"), "LinkedToArea");
               CQorLocString text;
               // The text is stored inside the file itself and not through a string reference, the
               // other form, which the creature test uses for its name.
               text.m_sText = CQorString("To the market");
               gff.WriteFieldLocString(&top, text, "TransitionText");
               AddScripts(gff, top,
                          {{"OnEnter", "t_enter"},
                           {"OnExit", "t_exit"},
                           {"OnUserDefined", "t_ud"},
                           {"OnTrapTriggered", "t_trap"},
                           {"OnDisarm", "t_disarm"},
                           {"OnClicked", "t_click"},
                           {"OnHeartBeat", "t_hb"},
                           {"OnCombatEnd", "t_cend"},
                           {"OnSubCombatStart", "t_sstart"},
                           {"OnSubCombatEnd", "t_send"},
                           {"OnDeath", "t_death"}});
           });
    PutGff("chest.pla", "PLA ",
           [](CResGFF& gff, const CResStruct& top)
           {
               gff.WriteFieldDword(&top, 17, "AppearanceType");
               gff.WriteFieldResRef(&top, CResRef("chest_dlg"), "Conversation");
               gff.WriteFieldResRef(&top, CResRef("wood"), "SoundAppType");
               gff.WriteFieldInt(&top, 25, "HitPoints");
               gff.WriteFieldString(&top, CQorString("creak"), "SoundCue");
               gff.WriteFieldByte(&top, 1, "Indestructible");
               gff.WriteFieldByte(&top, 1, "DisableAutoUse");
               AddScripts(gff, top,
                          {{"OnDamaged", "p_dmg"},
                           {"OnDeath", "p_death"},
                           {"OnDisarm", "p_disarm"},
                           {"OnHeartBeat", "p_hb"},
                           {"OnUserDefined", "p_ud"},
                           {"OnClicked", "p_click"},
                           {"OnActivate", "p_act"},
                           {"OnOpen", "p_open"},
                           {"OnClose", "p_close"},
                           {"OnUse", "p_use"},
                           {"OnStateChange", "p_state"},
                           {"OnSpawn", "p_spawn"}});
           });
    // The struct is present without scripts, which is enough for the reader to succeed; the test
    // further down for a missing struct shows the other outcome.
    PutGff("plain.pla", "PLA ", [](CResGFF& gff, const CResStruct& top) { AddScripts(gff, top, {}); });
    PutGff(
        "shop.sto", "STO ",
        [](CResGFF& gff, const CResStruct& top)
        {
            AddScripts(
                gff, top,
                {{"OnOpen", "s_open"}, {"OnClicked", "s_click"}, {"OnClose", "s_close"}, {"OnUse", "s_use"}});
        });
    PutGff("folk.cwd", "CWD ",
           [](CResGFF& gff, const CResStruct& top)
           {
               // Apart from Appearance, each value equals its position in the table, so the check
               // can compare against the loop index and two swapped labels would show.
               const std::pair<const char*, int32_t> ints[] = {{"Appearance", 8},   {"ActionNone", 1},
                                                               {"ActionTalk", 2},   {"ActionScratch", 3},
                                                               {"ActionBrowse", 4}, {"ActionWalk", 5}};
               for (const auto& [label, value] : ints)
                   gff.WriteFieldInt(&top, value, label);
           });
    AddFolder();

    WithBlueprint<CTriggerBlueprint>(
        "door",
        [](CTriggerBlueprint& bp)
        {
            const int32_t flags[] = {bp.GetOneShot(),       bp.GetIsTrap(),        bp.GetIsAreaTransition(),
                                     bp.GetIsDetectable(),  bp.GetIsDisarmable(),  bp.GetIsFlagged(),
                                     bp.GetAutoRemoveKey(), bp.GetIsHenchmanData()};
            for (int32_t flag : flags)
                EXPECT_EQ(flag, 1);
            EXPECT_EQ(bp.GetLoadScreen(), 513);
            EXPECT_EQ(bp.GetLinkedToFlags(), 6);
            EXPECT_STREQ(bp.GetLinkedToTag().CStr(), "wp_gate");
            EXPECT_STREQ(bp.GetLinkedToArea().CStr(), "market");
            EXPECT_STREQ(bp.GetAreaTransitionText().m_sText.CStr(), "To the market");
            // Slot 5 is where creatures and placeables keep OnDeath. The trigger file names
            // "t_death" for it, yet the slot stays empty because triggers do not read that label.
            const std::pair<int32_t, const char*> slots[] = {
                {1, "t_enter"},   {2, "t_exit"},  {3, "t_ud"},   {8, "t_trap"},
                {6, "t_disarm"},  {7, "t_click"}, {0, "t_hb"},   {19, "t_cend"},
                {28, "t_sstart"}, {29, "t_send"}, {5, "<none>"},
            };
            for (const auto& [slot, script] : slots)
                EXPECT_EQ(Name(bp.GetScript(slot)), script) << "slot " << slot;
        });
    WithBlueprint<CPlaceableBlueprint>("chest",
                                       [](CPlaceableBlueprint& bp)
                                       {
                                           EXPECT_EQ(bp.GetAppearanceType(), 17);
                                           EXPECT_EQ(Name(&bp.GetConversation()), "chest_dlg");
                                           EXPECT_EQ(Name(&bp.GetSoundAppType()), "wood");
                                           EXPECT_EQ(bp.GetHitPoints(), 25);
                                           EXPECT_STREQ(bp.GetSoundCue().CStr(), "creak");
                                           EXPECT_EQ(bp.GetIndestructible(), 1);
                                           EXPECT_EQ(bp.GetDisableAutoUse(), 1);
                                           // Slot 20 stays empty although the file names a script
                                           // for OnSpawn, which is read for creatures but not for
                                           // placeables.
                                           const std::pair<int32_t, const char*> slots[] = {
                                               {4, "p_dmg"},  {5, "p_death"},  {6, "p_disarm"},
                                               {0, "p_hb"},   {3, "p_ud"},     {7, "p_click"},
                                               {14, "p_act"}, {9, "p_open"},   {10, "p_close"},
                                               {25, "p_use"}, {27, "p_state"}, {20, "<none>"},
                                           };
                                           for (const auto& [slot, script] : slots)
                                               EXPECT_EQ(Name(bp.GetScript(slot)), script) << "slot " << slot;
                                       });
    WithBlueprint<CPlaceableBlueprint>("plain",
                                       [](CPlaceableBlueprint& bp)
                                       {
                                           // An absent appearance reads as -1, so it cannot be
                                           // confused with appearance 0.
                                           EXPECT_EQ(bp.GetAppearanceType(), -1);
                                           EXPECT_EQ(bp.ReadBlueprint(), 1);
                                       });
    WithBlueprint<CStoreBlueprint>("shop",
                                   [](CStoreBlueprint& bp)
                                   {
                                       EXPECT_EQ(Name(bp.GetScript(9)), "s_open");
                                       EXPECT_EQ(Name(bp.GetScript(7)), "s_click");
                                       EXPECT_EQ(Name(bp.GetScript(10)), "s_close");
                                       // The store file does hold an OnUse script; its slot 25,
                                       // filled for placeables, is left empty because a store does
                                       // not read that label.
                                       EXPECT_EQ(bp.GetScript(25), nullptr);
                                   });
    WithBlueprint<CCrowdBlueprint>("folk",
                                   [](CCrowdBlueprint& bp)
                                   {
                                       const int32_t values[] = {bp.GetAppearance(),   bp.GetActionNone(),
                                                                 bp.GetActionTalk(),   bp.GetActionScratch(),
                                                                 bp.GetActionBrowse(), bp.GetActionWalk()};
                                       // Index 0 is the appearance with its value 8; indexes 1 to
                                       // 5 are the actions, whose expected value is the index
                                       // itself.
                                       for (int32_t i = 0; i < 6; i++)
                                           EXPECT_EQ(values[i], i == 0 ? 8 : i) << i;
                                       // The crowd reads the rest of its data from the same GFF.
                                       EXPECT_TRUE(bp.IsLoaded());
                                   });
}

// Three classes for which "Scripts" is required. A result of 0 does not undo what was read before
// it, so a blueprint can be partly filled: IsTrap 1 and HitPoints 9 remain.
TEST_F(BlueprintTest, RequiredScriptsStructMissingAnswersZero)
{
    PutGff("t.trg", "TRG ",
           [](CResGFF& gff, const CResStruct& top) { gff.WriteFieldByte(&top, 1, "IsTrap"); });
    PutGff("p.pla", "PLA ",
           [](CResGFF& gff, const CResStruct& top) { gff.WriteFieldInt(&top, 9, "HitPoints"); });
    // The field "X" plays no part in the check; the result follows from the missing "Scripts"
    // struct.
    PutGff("s.sto", "STO ", [](CResGFF& gff, const CResStruct& top) { gff.WriteFieldInt(&top, 1, "X"); });
    AddFolder();

    // The fields before the missing struct are kept.
    WithBlueprint<CTriggerBlueprint>("t",
                                     [](CTriggerBlueprint& bp)
                                     {
                                         EXPECT_EQ(bp.ReadBlueprint(), 0);
                                         EXPECT_EQ(bp.GetIsTrap(), 1);
                                     });
    WithBlueprint<CPlaceableBlueprint>("p",
                                       [](CPlaceableBlueprint& bp)
                                       {
                                           EXPECT_EQ(bp.ReadBlueprint(), 0);
                                           EXPECT_EQ(bp.GetHitPoints(), 9);
                                       });
    WithBlueprint<CStoreBlueprint>("s", [](CStoreBlueprint& bp) { EXPECT_EQ(bp.ReadBlueprint(), 0); });
}

// These two kinds have no fields copied into the blueprint for the test to query. Their contents
// are read from the blueprint itself, which offers the GFF reading methods, so the data must still
// be there after parsing.
TEST_F(BlueprintTest, SoundAndWaypointBlueprintsKeepTheirGffForTheObjects)
{
    PutGff("bell.snd", "SND ",
           [](CResGFF& gff, const CResStruct& top)
           { gff.WriteFieldString(&top, CQorString("ding"), "Cue"); });
    PutGff("post.way", "WAY ",
           [](CResGFF& gff, const CResStruct& top)
           { gff.WriteFieldString(&top, CQorString("Post"), "Tag"); });
    // A waypoint file served under the sound type is refused by its header.
    PutGff("wrong.snd", "WAY ", [](CResGFF&, const CResStruct&) {});
    AddFolder();

    const struct
    {
        const char* name;
        uint16_t type;
        const char* label;
        const char* value;
    } cases[] = {{"bell", RESTYPE_SND, "Cue", "ding"}, {"post", RESTYPE_WAY, "Tag", "Post"}};
    // One class is run for both types; the type given to WithBlueprint decides which file is
    // found. Capturing `c` by reference is sound because the check runs before the loop moves on.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WithBlueprint<CSoundObjectBlueprint>(
            c.name,
            [&](CSoundObjectBlueprint& bp)
            {
                ASSERT_TRUE(bp.IsParsed());
                EXPECT_EQ(bp.ReadBlueprint(), 1);
                CResStruct top;
                bp.GetTopLevelStruct(&top);
                // `found` separates a stored string from the fallback: an empty CQorString is what
                // the call would hand back for a missing label.
                int32_t found = 0;
                EXPECT_STREQ(bp.ReadFieldString(&top, c.label, &found, CQorString()).CStr(), c.value);
                EXPECT_EQ(found, 1);
            },
            c.type);
    }
    WithBlueprint<CSoundObjectBlueprint>("wrong",
                                         [](CSoundObjectBlueprint& bp)
                                         {
                                             // A header of the wrong type means the file is not
                                             // accepted, so IsParsed is false. That differs from a
                                             // file of the right type with a missing struct, where
                                             // IsParsed is true and ReadBlueprint alone answers 0.
                                             EXPECT_FALSE(bp.IsParsed());
                                             EXPECT_EQ(bp.ReadBlueprint(), 0);
                                         });
}

// ---- Sharing one blueprint ----

TEST_F(BlueprintTest, HoldersShareOneBlueprintAndTheLastDropDeletesIt)
{
    PutGff("chest.pla", "PLA ",
           [](CResGFF& gff, const CResStruct& top)
           {
               gff.WriteFieldInt(&top, 25, "HitPoints");
               AddScripts(gff, top, {});
           });
    AddFolder();

    CRes* first = CBlueprint::Acquire<CPlaceableBlueprint>(CResRef("chest"));
    // Different case on purpose: names are kept in upper case, so both spellings lead to the same
    // object.
    CRes* second = CBlueprint::Acquire<CPlaceableBlueprint>(CResRef("CHEST"));
    ASSERT_EQ(first, second);
    // Each Acquire adds one demand on the data and one reference on the object. Both counts have
    // to return to zero through matching Drops.
    EXPECT_EQ(first->GetDemands(), 2);
    EXPECT_EQ(first->m_nRefs, 2);
    ASSERT_NE(BlueprintOf<CPlaceableBlueprint>(first), nullptr);
    // BlueprintOf works as a checked cast: it answers null when the object is of another class,
    // and also when it is given null, so callers need no test of their own beforehand.
    EXPECT_EQ(BlueprintOf<CCreatureBlueprint>(first), nullptr);
    EXPECT_EQ(BlueprintOf<CCreatureBlueprint>(static_cast<CRes*>(nullptr)), nullptr);

    // `first` and `second` point at one object but are separate variables. Dropping one clears
    // that variable and lowers the counts, while the other remains valid and the parsed data
    // stays.
    CBlueprint::Drop(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second->GetDemands(), 1);
    EXPECT_EQ(BlueprintOf<CPlaceableBlueprint>(second)->GetHitPoints(), 25);
    CBlueprint::Drop(second);
    // The last Drop removed the object from the manager too. A null answer also means that no new
    // reference was taken here that would need giving back.
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("chest"), RESTYPE_PLA), nullptr);
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

TEST_F(BlueprintTest, ArchiveBlueprintIsParsedOnceAndItsDataGivenBack)
{
    const vesktest::Bytes trigger =
        vesktest::BuildGff("TRG ",
                           [](CResGFF& gff, const CResStruct& top)
                           {
                               gff.WriteFieldString(&top, CQorString("market"), "LinkedToArea");
                               AddScripts(gff, top, {{"OnEnter", "t_enter"}});
                           });
    // The key file sits at the top of the scratch folder and names the BIF by a path relative to
    // it, so the "data" folder made by SetUp must exist before this call.
    vesktest::WriteKeyAndBifs(
        m_dir.Path(), "chitin",
        {{"data\\bp.bif", {{"gate", RESTYPE_TRG, std::string(trigger.begin(), trigger.end())}}}});
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    // Taken after the key file is added and before the first Acquire, so a later difference could
    // only come from the blueprint's own data.
    const int32_t budget = m_pResMan->GetAvailableMemory();

    CRes* first = CBlueprint::Acquire<CTriggerBlueprint>(CResRef("gate"));
    // `bp` is the same object as `first` seen through its class, not a further hold. It needs no
    // Drop and is valid until the last holder drops.
    CTriggerBlueprint* bp = BlueprintOf<CTriggerBlueprint>(first);
    ASSERT_NE(bp, nullptr);
    ASSERT_TRUE(bp->IsParsed());
    // The record holds everything: the archive copy is freed at once.
    EXPECT_FALSE(bp->IsLoaded());
    EXPECT_EQ(bp->m_pResource, nullptr);
    // The budget is back at its starting value although one demand is outstanding: a demand on
    // such a blueprint keeps the parsed record, not the bytes from the archive.
    EXPECT_EQ(m_pResMan->GetAvailableMemory(), budget);
    EXPECT_EQ(first->GetDemands(), 1);

    // Later demands only count; the archive is not read again even when it is gone.
    ASSERT_EQ(std::remove(m_dir.Join("data/bp.bif").c_str()), 0);
    // With the BIF deleted, reading it again is impossible. The assertion on the removal matters,
    // because if the file were still there the checks below would prove nothing.
    CRes* second = CBlueprint::Acquire<CTriggerBlueprint>(CResRef("gate"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetDemands(), 2);
    EXPECT_STREQ(bp->GetLinkedToArea().CStr(), "market");
    EXPECT_EQ(Name(bp->GetScript(1)), "t_enter");
    // Release and Demand cancel each other out: two demands before the pair and two after it,
    // which is why the Drop that follows leaves one. Demand answers the object itself even though
    // its archive no longer exists.
    EXPECT_EQ(first->Release(), 2);
    EXPECT_EQ(first->Demand(), first);
    CBlueprint::Drop(second);
    EXPECT_EQ(first->GetDemands(), 1);
    // The last hold ends here, so `bp` points at a deleted object from now on and must not be
    // used.
    CBlueprint::Drop(first);
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("gate"), RESTYPE_TRG), nullptr);
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

TEST_F(BlueprintTest, ArchiveCrowdKeepsItsDataAndIsParsedAgainAfterItIsFreed)
{
    const vesktest::Bytes crowd = vesktest::BuildGff("CWD ", [](CResGFF& gff, const CResStruct& top)
                                                     { gff.WriteFieldInt(&top, 3, "Appearance"); });
    vesktest::WriteKeyAndBifs(
        m_dir.Path(), "chitin",
        {{"data\\bp.bif", {{"folk", RESTYPE_CWD, std::string(crowd.begin(), crowd.end())}}}});
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);

    CRes* holder = CBlueprint::Acquire<CCrowdBlueprint>(CResRef("folk"));
    CCrowdBlueprint* bp = BlueprintOf<CCrowdBlueprint>(holder);
    ASSERT_NE(bp, nullptr);
    // Unlike the trigger above, the crowd stays loaded after parsing, because further data is
    // still read from the same GFF.
    EXPECT_TRUE(bp->IsLoaded());
    EXPECT_EQ(bp->GetAppearance(), 3);

    // Released and freed by the manager while a second holder keeps the entry: the next demand reads
    // the file again so the crowd still finds its data.
    CRes* keeper = m_pResMan->GetResObject(CResRef("folk"), RESTYPE_CWD);
    // This takes the demand count from 1 to 0, which allows the data to be freed. The object
    // itself survives, since `holder` was not dropped and `keeper` refers to it too.
    ASSERT_EQ(holder->Release(), 0);
    // The loop goes on until the manager reports that nothing more can be freed, so the crowd's
    // data is certain to be among what was released. The work is done in the condition, hence the
    // empty body.
    while (m_pResMan->FreeChunk())
    {
    }
    EXPECT_FALSE(bp->IsLoaded());
    // The parsed mark goes together with the data, and that is what makes the next demand parse
    // the file again instead of merely counting.
    EXPECT_FALSE(bp->IsParsed());
    // Takes back the demand given up above, so that the Drop at the end finds the counts it
    // expects. The object keeps its address across freeing and reloading, so `bp` and `holder`
    // stay usable.
    EXPECT_EQ(bp->Demand(), bp);
    EXPECT_TRUE(bp->IsLoaded());
    EXPECT_EQ(bp->GetAppearance(), 3);
    // The extra reference goes back before `holder` is dropped, which leaves `holder` as the last
    // one.
    EXPECT_EQ(m_pResMan->ReleaseResObject(keeper), 1);
    CBlueprint::Drop(holder);
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

// Two ways for reading to fail: no such file, and a file whose header says "PLA " under a
// creature's extension. Both give an object and not null, so callers must ask IsParsed to learn
// whether there was data.
TEST_F(BlueprintTest, UnreadableBlueprintStaysUnparsedWithConstructorValues)
{
    PutGff("wrongtype.cre", "PLA ", [](CResGFF& gff, const CResStruct& top) { AddScripts(gff, top, {}); });
    AddFolder();

    for (const char* name : {"absent", "wrongtype"})
    {
        SCOPED_TRACE(name);
        CRes* res = CBlueprint::Acquire<CCreatureBlueprint>(CResRef(name));
        CCreatureBlueprint* bp = BlueprintOf<CCreatureBlueprint>(res);
        ASSERT_NE(bp, nullptr);
        EXPECT_FALSE(bp->IsParsed());
        // A blueprint that could not be read holds no demand, against 1 after a good Acquire. Drop
        // has to cope with both, as it does below.
        EXPECT_EQ(res->GetDemands(), 0);
        EXPECT_EQ(bp->GetHeadType(), -1);
        EXPECT_FLOAT_EQ(bp->GetDecalTint().y, 0.5f);
        EXPECT_EQ(bp->GetFullName().m_nStrRef, -1);
        EXPECT_EQ(bp->ReadBlueprint(), 0);
        CBlueprint::Drop(res);
    }
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("wrongtype"), RESTYPE_CRE), nullptr);
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

// A plain CResGFF already occupies the name and type. Acquire does not convert or replace it; it
// hands out a separate, unparsed blueprint, although the file on disk is a valid creature.
TEST_F(BlueprintTest, ResourceOfAnotherClassUnderTheNameIsLeftAlone)
{
    PutGff("guard.cre", "CRE ",
           [](CResGFF& gff, const CResStruct& top)
           { gff.WriteFieldString(&top, CQorString("ss"), "SoundSet"); });
    AddFolder();
    CResGFF* plain = new CResGFF(RESTYPE_CRE, CQorString("CRE "), CResRef("guard"));
    ASSERT_TRUE(plain->IsLoaded());

    CRes* res = CBlueprint::Acquire<CCreatureBlueprint>(CResRef("guard"));
    ASSERT_NE(res, plain);
    EXPECT_FALSE(BlueprintOf<CCreatureBlueprint>(res)->IsParsed());
    CBlueprint::Drop(res);

    // The count is still 1, so the failed match left no reference behind. Dropping the separate
    // blueprint did not touch this object or its data either.
    EXPECT_EQ(plain->m_nRefs, 1);
    EXPECT_TRUE(plain->IsLoaded());
    // The test created this object itself and deletes it here, before TearDown deletes the
    // manager.
    delete plain;
}

TEST_F(BlueprintTest, WithoutAResourceManagerABlueprintIsDetachedAndDropDeletesIt)
{
    // Just the global is cleared. The manager lives on in m_pResMan, which lets the end of the
    // test put it back and TearDown delete it as usual.
    g_pResMan = nullptr;
    CRes* res = CBlueprint::Acquire<CStoreBlueprint>(CResRef("shop"));
    ASSERT_NE(res, nullptr);
    EXPECT_FALSE(BlueprintOf<CStoreBlueprint>(res)->IsParsed());
    // No manager knows this object, so nothing else would ever delete it. Drop has to do so
    // itself, and it must not go through g_pResMan, which is null at this point.
    CBlueprint::Drop(res);
    EXPECT_EQ(res, nullptr);
    g_pResMan = m_pResMan;
}

// ---- The polygon of an environment zone ----

TEST(PolygonTest, LoadFailsWithoutGeometryAndGrowsTheBoxOnReload)
{
    // Built in memory with CreateNew, so this test needs neither the fixture nor a resource
    // manager.
    CResGFF gff;
    CResStruct top;
    ASSERT_EQ(gff.CreateNew(&top, CQorString("TST ")), 1);
    CPolygon polygon;
    EXPECT_EQ(polygon.Load(gff, top), 0);
    EXPECT_EQ(polygon.GetVertexCount(), 0);
    Vector first;
    // With no corners the call answers 0, so a caller has to check the result before using the
    // vector it passed in.
    EXPECT_EQ(polygon.GetFirstVertex(first), 0);

    CResList geometry;
    gff.AddListField(&geometry, &top, "Geometry");
    for (const Vector& v : {Vector{2, 2, 0}, Vector{3, 4, 0}})
    {
        CResStruct vertex;
        gff.AddListElement(&vertex, &geometry, 0);
        gff.WriteFieldVector(&vertex, v, "Vertex");
    }
    CResStruct origin;
    gff.AddListElement(&origin, &geometry, 0); // no "Vertex": (0, 0, 0)
    ASSERT_EQ(polygon.Load(gff, top), 1);
    ASSERT_EQ(polygon.GetVertexCount(), 3);
    EXPECT_EQ(polygon.GetFirstVertex(first), 1);
    EXPECT_FLOAT_EQ(first.y, 2.0f);
    // The corner without a "Vertex" field is kept as the origin and counts as a full corner. It
    // pulls the box out to 0 as well: from the other two corners alone the smallest X would be 2.
    EXPECT_FLOAT_EQ(polygon.GetVertex(2)->x, 0.0f);
    EXPECT_EQ(polygon.GetVertex(3), nullptr);
    EXPECT_FLOAT_EQ(polygon.GetMinX(), 0.0f);
    EXPECT_FLOAT_EQ(polygon.GetMaxY(), 4.0f);

    // The box is not reset by a second load: it only grows.
    CResStruct parent;
    // Load looks for "Geometry" inside the struct it is given, so a nested struct supplies a
    // second outline without touching the first.
    gff.AddStructField(&parent, &top, "Small", 0);
    CResList small;
    gff.AddListField(&small, &parent, "Geometry");
    CResStruct vertex;
    gff.AddListElement(&vertex, &small, 0);
    gff.WriteFieldVector(&vertex, Vector{1, 1, 0}, "Vertex");
    ASSERT_EQ(polygon.Load(gff, parent), 1);
    // The corners are replaced by the second load, not appended: one is left where there were
    // three.
    EXPECT_EQ(polygon.GetVertexCount(), 1);
    // The new outline is the single point (1, 1), yet the box still spans the first outline, up to
    // 3 in X and down to 0 in Y. A polygon that is loaded more than once therefore has bounds
    // covering everything it has held so far.
    EXPECT_FLOAT_EQ(polygon.GetMaxX(), 3.0f);
    EXPECT_FLOAT_EQ(polygon.GetMinY(), 0.0f);
}

} // namespace
