// Shared fixture of the world and creature tests: an application object with its campaign, the
// registry's pools built with the game's object classes, the area loaded as the campaign's active area
// at area-list index 2 ("marsh"), and the player in its pool.
#pragma once

#include "app/appobject_fixture.h"
#include "creatures/creature.h"
#include "objects/objectfactory.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/camerawaypoint.h"
#include "world/crowdobject.h"
#include "world/projectile.h"
#include "world/soundobject.h"
#include "world/store.h"
#include "world/trigger.h"
#include "world/waypoint.h"

#include "platform/win32/system.h"
#include "support/gffbuilder.h"

#include <cstdlib>
#include <string>

namespace worldtest
{

// Collects the warnings given while it lives (warnings are switched on for that time).
class WarningCapture
{
public:
    WarningCapture()
    {
        setenv("VESK_WARNINGS", "1", 1);
        SetDebugOutputHook([this](const char* text) { m_sText += text; });
    }
    ~WarningCapture()
    {
        SetDebugOutputHook(nullptr);
        unsetenv("VESK_WARNINGS");
    }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;
    bool Holds(const char* text) const { return m_sText.find(text) != std::string::npos; }
    const std::string& Text() const { return m_sText; }

private:
    std::string m_sText;
};

inline CGameObject* MakeWorldObject(uint32_t type)
{
    switch (type)
    {
    case kObjectTypeCreature: return new CCreature;
    case kObjectTypeTrigger: return new CTrigger;
    case kObjectTypePlayerCreature: return new CPlayerCreature;
    case kObjectTypeArea: return new CArea;
    case kObjectTypeProjectile: return new CProjectile;
    case kObjectTypePlaceable: return new CArtPlaceable;
    case kObjectTypeWaypoint: return new CWaypoint;
    case kObjectTypeSoundObject: return new CSoundObject;
    case kObjectTypeCrowd: return new CCrowdObject;
    case kObjectTypeStore: return new CStore;
    case kObjectTypeCameraWaypoint: return new CCameraWaypoint;
    default: return nullptr;
    }
}

class WorldTest : public apptest::AppObjectTest
{
protected:
    static constexpr int32_t kAreaIndex = 2;

    void SetUp() override
    {
        AppObjectTest::SetUp();
        m_previousMaker = SetGameObjectMaker(&MakeWorldObject);
        for (const char* tag : {"a0", "a1", "marsh"})
        {
            CAreaListEntry entry;
            entry.m_sTag = CQorString(tag);
            entry.m_ResRef = CResRef(tag);
            Campaign().m_aAreaList.Add(entry);
        }
        Campaign().GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0);
        Campaign().GetList(kObjectTypeArea)->Allocate(0, kObjectTypeArea, 1, 0);
        Campaign().m_nActiveAreaId = CObjectId::MakeAreaId(kAreaIndex);
        ASSERT_NE(Area(), nullptr);
        Area()->SetTag(CQorString("marsh"));
    }

    void TearDown() override
    {
        AppObjectTest::TearDown();
        SetGameObjectMaker(m_previousMaker);
    }

    CCampaign& Campaign() { return *m_app->m_pCampaign; }
    CArea* Area() { return Campaign().GetActiveArea(); }
    CPlayerCreature* Player() { return Campaign().GetPlayerCreature(); }
    template <class T> T* Object(uint32_t type, uint32_t index, bool isStatic)
    {
        CGameObject* pObject = Campaign().GetObjectByIndex(type, index, isStatic);
        return dynamic_cast<T*>(pObject);
    }

    // The image of the active area's save file.
    vesktest::Bytes SaveAreaImage()
    {
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        EXPECT_EQ(Area()->Save(&gff, &top), 1);
        return vesktest::ImageOf(gff);
    }

    // Empties every pool but the player and area ones, then loads the area's objects from an image.
    bool LoadAreaImage(const vesktest::Bytes& image)
    {
        for (uint32_t type : {kObjectTypeCreature, kObjectTypeTrigger, kObjectTypePlaceable, kObjectTypeWaypoint,
                              kObjectTypeSoundObject, kObjectTypeCrowd, kObjectTypeProjectile, kObjectTypeStore,
                              kObjectTypeCameraWaypoint})
            Campaign().GetList(type)->Allocate(0, type, 0, 0);
        CResGFF gff;
        if (vesktest::LoadGffFile(gff, image, "area.sav") != 0)
            return false;
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        return Area()->LoadObjectLists(&gff, &top, CQorString("marsh"));
    }

    GameObjectMaker m_previousMaker = nullptr;
};

} // namespace worldtest
