// CVisualEffect: one running instance of a row of the visual-effect table (2DA 7) on an object or at a
// point of an area, held by the owner's visual-effect part.
//
// CVisualEffect is responsible for what the visual-effect part reads and drives: the effect id, its kind
// (the row's "Type"; 255 keeps it out of the arbitration between effects of one kind), its priority, the
// shown, ending and looping flags, the name it was created on, its orientation, and its life: an instant
// effect plays its impact (one second) and finishes; a looping effect lasts its duration, or until it is
// ended. Models, sounds, shakes and rumble join the effect with the scene and the sound layer.
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"

#include <cstdint>

class CGameObject_VisualEffects;

class CVisualEffect
{
public:
    // The kind of an effect outside the arbitration.
    static constexpr uint8_t kKindNone = 255;
    // How long the impact of an effect without a model lasts.
    static constexpr uint32_t kImpactMs = 1000;

    explicit CVisualEffect(CGameObject_VisualEffects* pHolder);
    ~CVisualEffect() = default;
    CVisualEffect(const CVisualEffect&) = delete;
    CVisualEffect& operator=(const CVisualEffect&) = delete;

    // Sets the effect up from the table row of `id`:
    //   instant    nonzero: the impact only (the effect does not loop);
    //   targetId   the object the effect reaches to (-1 none);
    //   lodClass   the level-of-detail class (kept for the level-of-detail manager);
    //   ownerId    the owning object's id;
    //   duration   milliseconds a looping effect lasts; 0 or less: until it is ended;
    //   node       the owner's node the effect sits on; modelName the node used when that one is missing,
    //              the name by which the holder recognises the effect again;
    //   position   the offset from the node, or the point of the area.
    // False when the id has no row or the holder has no owner (the holder deletes the effect then).
    bool LoadVisualEffect(uint16_t id, int32_t instant, uint32_t targetId, int32_t lodClass, uint32_t ownerId,
                          int32_t duration, const CQorString& node, const CQorString& modelName,
                          const Vector& position);
    // Advances the effect by the frame time.
    void Update();
    // The effect starts its end; it finishes on its next update.
    void StartEnding() { m_bEnding = 1; }
    void Show() { m_bShown = 1; }
    void Hide() { m_bShown = 0; }
    // Takes a new target and starts the effect's life again; false (nothing taken) once it is ending or
    // finished.
    bool Refresh(uint32_t targetId);
    bool IsFinished() const { return m_bFinished != 0; }

    uint16_t GetId() const { return m_nId; }
    uint8_t GetKind() const { return m_nKind; }
    uint8_t GetPriority() const { return m_nPriority; }
    // Type effects raise it (an "M" effect takes 20); 0 is always shown.
    void SetPriority(uint8_t priority) { m_nPriority = priority; }
    bool IsShown() const { return m_bShown != 0; }
    bool IsEnding() const { return m_bEnding != 0; }
    bool IsLooping() const { return m_bLooping != 0; }
    uint32_t GetOwnerId() const { return m_nOwnerId; }
    uint32_t GetTargetId() const { return m_nTargetId; }
    const CQorString& GetNode() const { return m_sNode; }
    const Vector& GetOffset() const { return m_vOffset; }
    int32_t GetDuration() const { return m_nDuration; }
    uint32_t GetAgeMs() const { return m_nAgeMs; }
    CGameObject_VisualEffects* GetHolder() const { return m_pHolder; }
    // The orientation the effect's model takes.
    void SetOrientation(const Quaternion& orientation) { m_qOrientation = orientation; }
    const Quaternion& GetOrientation() const { return m_qOrientation; }

private:
    friend class CGameObject_VisualEffects;

    CGameObject_VisualEffects* m_pHolder;
    uint16_t m_nId = 0;
    uint8_t m_nKind = kKindNone;
    uint8_t m_nPriority = 0;
    int32_t m_bShown = 0;
    int32_t m_bEnding = 0;
    int32_t m_bLooping = 0;
    int32_t m_bFinished = 0;
    uint32_t m_nOwnerId = 0xFFFFFFFFu;
    uint32_t m_nTargetId = 0xFFFFFFFFu;
    int32_t m_nLodClass = 3;
    int32_t m_nDuration = 0;
    uint32_t m_nAgeMs = 0;
    CQorString m_sNode;
    CQorString m_sModelName;
    Vector m_vOffset;
    Quaternion m_qOrientation;
};

// The row of the visual-effect table (2DA 7) whose label is the effect id, through the rules object's
// index; -1 when no row has it or there is no rules object.
int32_t GetVisualEffectRow(int32_t id);
