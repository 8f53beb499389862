// CCreatureAppearance: how a creature looks and moves as a body.
//
// It reads one row of the creature appearance table (2DA table 3) and one row of the heads table (table 4),
// loads the body model (slot 255) and the head model (slot 254) into the creature's animation base, and
// keeps what the movement and animation code read every frame: the reference speeds of the locomotion
// animations, acceleration, spin rate, the animation condition and blocked-group bits, the skeleton kind,
// the shadow and the crust. The loaded rows make repeated calls cheap: a body or head already loaded is not
// loaded again, unless a new body made the head stale.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"

#include <cstdint>

class C2DA;
class CCreatureAnimBase;
class Gob;
class Part;

class CCreatureAppearance
{
public:
    // Skeleton kinds of the "SKELETON" column; any other text is kSkeletonOther.
    enum ESkeleton
    {
        kSkeletonOther = -1,
        kSkeletonHuman = 0,
        kSkeletonGolem = 1,
        kSkeletonRat = 2,
        kSkeletonToad = 3,
        kSkeletonElephant = 4,
        kSkeletonBull = 5,
        kSkeletonHorse = 6,
        kSkeletonFox = 7,
        kSkeletonDweller = 8,
    };
    static constexpr int32_t kNoRow = 0xFFFF;
    // Defaults of drive values the table leaves at 0.
    static constexpr float kDefaultAcceleration = 25.0f;
    static constexpr float kDefaultMaxSpeed = 6.0f;
    static constexpr float kDefaultSneak = 0.7f;
    static constexpr float kDefaultWalk = 2.0f;
    static constexpr float kDefaultJog = 3.0f;
    static constexpr float kDefaultRun = 4.0f;
    // The head height a body without a "HeadBone" part answers.
    static constexpr float kDefaultHeadHeight = 1.5f;

    // A null animation base warns; every operation that needs it then does nothing.
    explicit CCreatureAppearance(CCreatureAnimBase* pAnimBase, uint32_t ownerId = 0xFFFFFFFFu);

    // Tables to read instead of the rules' tables 3 and 4 (tools and tests); null restores the rules'.
    void SetTables(C2DA* pAppearance, C2DA* pHeads)
    {
        m_pAppearanceTable = pAppearance;
        m_pHeadsTable = pHeads;
    }

    // The drive values of the row (a missing cell keeps the value, a zero takes the default).
    void ReadDriveValues(int32_t row);
    // The row whose drive values were read last; -1 none.
    int32_t m_nDriveRow = -1;
    // Reads the row's drive values and, for a row other than the loaded one, loads its body model; the
    // head is then stale. Always 1.
    int CreateBodyAppearance(int32_t row);
    // The row's body model is loaded (by CreateBodyAppearance, or by the creature's activation itself): the
    // row counts as loaded, the head as stale, and the row's skeleton, crust skeleton, personal space (given
    // to the body model), damage animations, floaty hook and evasion are read.
    void NoteBodyLoaded(int32_t row);
    // Loads the head of a heads-table row; a negative type picks by the body's "NeckSocketType" (the
    // first candidate, or rand() % candidates with randomPick). 1 when loaded or nothing to load, 0 failed.
    int CreateHeadAppearance(int32_t type, int32_t randomPick);
    // Shadow scale and model of the row (the body model draws a valid one), then part set 1. 1 when the
    // body model exists.
    int CreateShadow(int32_t row);
    // Starts the row's "SpawnCrust" crust (replacing the previous one). 1 when current or started.
    int SpawnCrust(int32_t row);
    void SelectSkeleton(const CQorString& text);
    // The mesh-part set the body model draws; 0 without a body model.
    int SelectPartSet1();
    int SelectPartSet2();
    // The body model's "CAMERAHOOK" part, else its root part; null without a body model.
    Part* GetCameraHook() const;
    // Height of the body's "HeadBone" above the creature's position (1.5 without such a part, 0 without a
    // body model).
    float GetHeadBoneHeight() const;
    // Height of "CAMERAHOOK" relative to its parent, else the head-bone height.
    float GetCameraHookHeight() const;

    CCreatureAnimBase* m_pAnimBase = nullptr;
    int32_t m_nBodyRow = kNoRow;
    int32_t m_nHeadRow = kNoRow;
    int32_t m_bHeadStale = 0;
    float m_fShadowScale = 1.0f;
    CResRef m_ShadowModel;
    int32_t m_bPartSet1 = 1;
    int32_t m_nCrustSkeleton = 0;
    int32_t m_nCrustRow = -1;
    float m_fAcceleration = 0.0f;
    // The player's top speed (player control reads it and its SetMaxSpeed overwrites it).
    float m_fMaxSpeedA = 0.0f;
    float m_fMaxSpeed = 0.0f;
    float m_fMaxSpeedB = 0.0f;
    float m_fSneakSpeed = 0.0f;
    float m_fWalkSpeed = 0.0f;
    float m_fJogSpeed = 0.0f;
    float m_fRunSpeed = 0.0f;
    int32_t m_nSpinRate = 0;
    // Head tracking of the row: "HEADTRACK" (0, with both arcs 0, when the column is missing) and the
    // horizontal and vertical arcs in degrees ("HEAD_ARC_H", "HEAD_ARC_V").
    int32_t m_nHeadTrack = 0;
    float m_fHeadArcH = 0.0f;
    float m_fHeadArcV = 0.0f;
    int32_t m_nSkeleton = kSkeletonOther;
    int32_t m_nAnimModBase = 0;
    int32_t m_nBlockedGroups = 0;
    float m_fAnimMoveScale = 1.0f;
    int32_t m_bPlayDamageAnimations = 1;
    CQorString m_sFloatyHook;
    int32_t m_bEvadeAI = 0;
    // "PERSPACE" of the body row: the body model's personal space.
    float m_fPersonalSpace = 0.0f;
    // The last warning text (the warning call itself does nothing unless warnings are on).
    CQorString m_sLastWarning;

private:
    // Takes the head slot's override texture off (whenever a body or head is set).
    void ClearHeadOverride();
    Gob* BodyModel() const;
    C2DA* AppearanceTable() const;
    C2DA* HeadsTable() const;

    uint32_t m_nOwnerId;
    C2DA* m_pAppearanceTable = nullptr;
    C2DA* m_pHeadsTable = nullptr;
};
