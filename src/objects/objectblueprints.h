// The blueprints of the smaller world objects: triggers ("TRG "), placeables ("PLA "), stores ("STO "),
// crowds ("CWD ") and sound objects ("SND ", also the waypoints' "WAY "). Areas and creatures have their
// own headers.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "objects/blueprint.h"

#include <cstdint>

// CTriggerBlueprint: a trigger's flags, its area-transition link and text, and its scripts.
class CTriggerBlueprint : public CBlueprint
{
public:
    static constexpr uint16_t kResType = RESTYPE_TRG;
    static constexpr const char* kFileType = "TRG ";

    explicit CTriggerBlueprint(uint16_t resType = kResType);

    int ReadBlueprint() override;

    int32_t GetOneShot() const { return m_bIsOneShot; }
    int32_t GetIsTrap() const { return m_bIsTrap; }
    int32_t GetIsAreaTransition() const { return m_bIsAreaTransition; }
    int32_t GetIsDetectable() const { return m_bIsDetectable; }
    int32_t GetIsDisarmable() const { return m_bIsDisarmable; }
    int32_t GetIsFlagged() const { return m_bIsFlagged; }
    int32_t GetAutoRemoveKey() const { return m_bAutoRemoveKey; }
    // The loading screen shown while the transition loads.
    uint16_t GetLoadScreen() const { return m_nLoadScreen; }
    uint8_t GetIsHenchmanData() const { return m_nIsHenchmanData; }
    uint8_t GetLinkedToFlags() const { return m_nLinkedToFlags; }
    const CQorString& GetLinkedToTag() const { return m_sLinkedToTag; }
    const CQorString& GetLinkedToArea() const { return m_sLinkedToArea; }
    const CQorLocString& GetAreaTransitionText() const { return m_sTransitionText; }
    const CResRef* GetScript(int32_t slot) const { return m_Scripts.GetScript(slot); }

private:
    int32_t m_bIsOneShot = 0;
    int32_t m_bIsTrap = 0;
    int32_t m_bIsAreaTransition = 0;
    int32_t m_bIsDetectable = 0;
    int32_t m_bIsDisarmable = 0;
    int32_t m_bIsFlagged = 0;
    int32_t m_bAutoRemoveKey = 0;
    uint16_t m_nLoadScreen = 0;
    uint8_t m_nIsHenchmanData = 0;
    uint8_t m_nLinkedToFlags = 0;
    CQorString m_sLinkedToTag;
    CQorString m_sLinkedToArea;
    CQorLocString m_sTransitionText;
    CScriptTable m_Scripts;
};

// CPlaceableBlueprint: a placeable's appearance, dialog, sounds, hit points and scripts.
class CPlaceableBlueprint : public CBlueprint
{
public:
    static constexpr uint16_t kResType = RESTYPE_PLA;
    static constexpr const char* kFileType = "PLA ";

    explicit CPlaceableBlueprint(uint16_t resType = kResType);

    int ReadBlueprint() override;

    // The row of the placeable appearance table; -1 for none.
    int32_t GetAppearanceType() const { return m_nAppearanceType; }
    const CResRef& GetConversation() const { return m_Conversation; }
    const CResRef& GetSoundAppType() const { return m_SoundAppType; }
    int32_t GetHitPoints() const { return m_nHitPoints; }
    const CQorString& GetSoundCue() const { return m_sSoundCue; }
    uint8_t GetIndestructible() const { return m_nIndestructible; }
    uint8_t GetDisableAutoUse() const { return m_nDisableAutoUse; }
    const CResRef* GetScript(int32_t slot) const { return m_Scripts.GetScript(slot); }

private:
    int32_t m_nAppearanceType = -1;
    CResRef m_Conversation;
    CResRef m_SoundAppType;
    int32_t m_nHitPoints = 0;
    CQorString m_sSoundCue;
    uint8_t m_nIndestructible = 0;
    uint8_t m_nDisableAutoUse = 0;
    CScriptTable m_Scripts;
};

// CStoreBlueprint: a store's scripts; its stock is saved with the store itself.
class CStoreBlueprint : public CBlueprint
{
public:
    static constexpr uint16_t kResType = RESTYPE_STO;
    static constexpr const char* kFileType = "STO ";

    explicit CStoreBlueprint(uint16_t resType = kResType);

    int ReadBlueprint() override;

    const CResRef* GetScript(int32_t slot) const { return m_Scripts.GetScript(slot); }

private:
    CScriptTable m_Scripts;
};

// CCrowdBlueprint: a crowd's appearance and the weights of its members' idle actions. The crowd reads
// the rest of its data from the same GFF, so the file data stays with the blueprint.
class CCrowdBlueprint : public CBlueprint
{
public:
    static constexpr uint16_t kResType = RESTYPE_CWD;
    static constexpr const char* kFileType = "CWD ";

    explicit CCrowdBlueprint(uint16_t resType = kResType);

    int ReadBlueprint() override;

    int32_t GetAppearance() const { return m_nAppearance; }
    int32_t GetActionNone() const { return m_nActionNone; }
    int32_t GetActionTalk() const { return m_nActionTalk; }
    int32_t GetActionScratch() const { return m_nActionScratch; }
    int32_t GetActionBrowse() const { return m_nActionBrowse; }
    int32_t GetActionWalk() const { return m_nActionWalk; }

protected:
    bool KeepsFileData() const override { return true; }

private:
    int32_t m_nAppearance = 0;
    int32_t m_nActionNone = 0;
    int32_t m_nActionTalk = 0;
    int32_t m_nActionScratch = 0;
    int32_t m_nActionBrowse = 0;
    int32_t m_nActionWalk = 0;
};

// CSoundObjectBlueprint: the template of a sound object ("SND ") or of a waypoint ("WAY ", made with
// RESTYPE_WAY). It parses nothing: those objects read their template fields from the GFF themselves,
// so the file data stays with the blueprint.
class CSoundObjectBlueprint : public CBlueprint
{
public:
    static constexpr uint16_t kResType = RESTYPE_SND;
    static constexpr const char* kFileType = "SND ";
    static constexpr const char* kWaypointFileType = "WAY ";

    // The file type follows the resource type: "WAY " for RESTYPE_WAY, else "SND ".
    explicit CSoundObjectBlueprint(uint16_t resType = kResType);

    // 1 when the top-level struct can be read.
    int ReadBlueprint() override;

protected:
    bool KeepsFileData() const override { return true; }
};
