// Cutscene stunt models: during a cutscene, scripts take over a game object's motion with a stunt model (a
// named model whose animations are added to the object's body and head models, one of which is played,
// while conversations and the object's own animation leave it alone), and place free-standing prop models
// that can hang on stunt models, props or game objects, move, turn and play animations.
//
// The campaign holds one manager, forwards the script operations to it, ticks its animation timers every
// frame and clears it when the cutscene ends. Every operation but clearing does nothing (answers 0) outside
// cutscene mode.
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"
#include "models/gob.h"
#include "scene/weakref.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAnimBase;
class CGameObject;

// One entry: a stunt model on a game object, or a prop.
class CCutsceneStuntModel
{
public:
    CCutsceneStuntModel();
    // A stunt model's body and head lose its add-animation model; a prop's model is deleted.
    ~CCutsceneStuntModel();
    CCutsceneStuntModel(const CCutsceneStuntModel&) = delete;
    CCutsceneStuntModel& operator=(const CCutsceneStuntModel&) = delete;

    // The prop model's main part (null for stunt models or without a model).
    Gob* GetPropGob() const;

    uint32_t m_nObjectId;
    std::unique_ptr<CAnimBase> m_pPropModel;
    // For a stunt model the object's body (model slot 255) and head (254); for an attached prop the part it
    // hangs on. Weak: the object's models may go while the entry lives.
    WeakRef<Gob> m_BodyPart;
    WeakRef<Gob> m_HeadPart;
    // Seconds left of the stunt animation.
    float m_fAnimTimer = 0.0f;
    // 1 while the entry holds one count of the cutscene subject's wait.
    int32_t m_bWait = 0;
    CQorString m_sName;
    CQorString m_sAttachPoint;
    CQorString m_sModelName;
    int32_t m_bProp = 0;
};

class CCutsceneStuntModelManager
{
public:
    CCutsceneStuntModelManager() = default;
    ~CCutsceneStuntModelManager() { ClearCutsceneStuntModels(nullptr); }
    CCutsceneStuntModelManager(const CCutsceneStuntModelManager&) = delete;
    CCutsceneStuntModelManager& operator=(const CCutsceneStuntModelManager&) = delete;

    // Gives the object the stunt model (its animations added to the body and head models) and plays the
    // animation on them; with the wait flag and a subject the subject waits until the animation's length
    // has passed. A scale of -1 keeps the creature's scale. 1 when the stunt took hold.
    int32_t AddCutsceneStuntModel(uint32_t objectId, const CQorString& modelName, const CQorString& animation,
                                  CGameObject* subject, int32_t loop, int32_t resetPlacement, int32_t wait,
                                  float scale);
    // A prop model put into the active area's scene; 0 when the name is taken or the model cannot load.
    int32_t AddCutsceneStuntProp(const CQorString& modelName, const CQorString& propName);
    // Hangs the prop on the named node of a stunt model's body, a prop's model or (by tag) a game object's
    // body. 1 only when attached to a game object.
    int32_t AttachCutsceneStuntProp(const CQorString& propName, const CQorString& targetName,
                                    const CQorString& attachPoint);
    // Gives the object of the last entry of that name back its own animation; 1 also when none is found.
    int32_t RemoveCutsceneStuntModel(const CQorString& name);
    // Takes the prop off whatever it hangs on; 0 when absent or without a prop model.
    int32_t DetachCutsceneStuntProp(const CQorString& name);
    int32_t SetCutsceneStuntPlacement(const CQorString& name, float x, float y, float z);
    int32_t SetCutsceneStuntOrientation(const CQorString& name, const Quaternion& orientation);
    int32_t PlayCutsceneStuntAnimation(const CQorString& name, const CQorString& animation, int32_t loop);

    // The first entry of the name (case-sensitive), or null.
    CCutsceneStuntModel* FindCutsceneStuntModel(const CQorString& name) const;
    // The object's stunt-model entry (not a prop), or null.
    CCutsceneStuntModel* FindCutsceneStuntModelByObject(uint32_t objectId) const;

    // Every frame: the stunt animations' timers run down; an entry whose timer passed 0 lets go of the
    // subject's wait.
    void UpdateCutsceneStuntWaits(CGameObject* subject, float seconds);
    // Every entry goes, each object back to its own animation and state; waits held are given back to the
    // subject (when there is one).
    void ClearCutsceneStuntModels(CGameObject* subject);
    // Only the stunt entries of one object whose models are about to go (its creature state is not
    // restored); the number cleared.
    int32_t ClearCutsceneStuntModelsOf(uint32_t objectId, CGameObject* subject);

    int32_t GetCount() const { return int32_t(m_aEntries.size()); }
    CCutsceneStuntModel* GetEntry(int32_t index) const
    {
        return index >= 0 && index < GetCount() ? m_aEntries[size_t(index)].get() : nullptr;
    }

private:
    void ClearEntryAt(size_t index, CGameObject* subject, bool restore);

    std::vector<std::unique_ptr<CCutsceneStuntModel>> m_aEntries;
};
