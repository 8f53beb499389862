// CAnimBase: the binding through which a game object shows its engine model.
//
// A binding owns the scene object (Gob) made from a model resource, puts it into a scene, places and turns
// it, plays animations by the game's animation ids, and saves and restores what its animation channels
// play. CCreatureAnimBase adds the creature's head model (hung from the body's "SPINBONE3") and a weapon
// model that the fighting-style code owns. Models are addressed by slot: 255 the body (or only model),
// 254 the head.
//
// The channels a model plays are kept here in CAnimChannels: which animations run, at what time, speed and
// flags, and which are queued behind a one-shot. The lengths come from the model's animations (its
// supermodels included); code without a model (tools, tests) gives a catalogue of names and lengths.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CResGFF;
struct CResStruct;
class Gob;
class IScene;

// Model slots.
constexpr uint8_t CANIMBASE_CREATURE_BODY = 255;
constexpr uint8_t CANIMBASE_CREATURE_HEAD = 254;

// Play flags a model understands.
constexpr uint32_t kAnimPlayOnce = 0x1;
constexpr uint32_t kAnimPlayQueued = 0x20;
constexpr uint32_t kAnimPlayDropQueued = 0x1000;

struct CAnimChannel
{
    CQorString m_sName;
    float m_fTime = 0.0f;
    float m_fLength = 0.0f;
    float m_fSpeed = 1.0f;
    uint32_t m_nFlags = 0;
    // Waits behind the playing channels until a one-shot among them ends.
    bool m_bQueued = false;
};

// The animation channels of one model.
class CAnimChannels
{
public:
    // Names are compared without regard to case; the length is in seconds.
    void SetCatalogue(const std::map<std::string, float>& lengths);
    void AddToCatalogue(const char* name, float length);
    // The model's length of the animation, -1.0 when it has none.
    float GetLength(const char* name) const;

    // Starts the animation (queued behind the playing ones with kAnimPlayQueued); with kAnimPlayDropQueued
    // it only drops queued channels (all of them for an empty name, else those of that name). 0 when
    // the model has no such animation.
    int Play(const char* name, float speed, uint32_t flags, float start, float blend);
    int32_t GetCount() const { return int32_t(m_aChannels.size()); }
    const CAnimChannel* Get(int32_t index) const
    {
        return index >= 0 && index < GetCount() ? &m_aChannels[size_t(index)] : nullptr;
    }
    // Time and length of the playing channel of that animation: time -1.0 when none plays it, length
    // -1.0 when the model lacks it.
    void Find(const char* name, float& time, float& length) const;
    // Advances the playing channels; a one-shot that ends makes room for the queued ones.
    void Update(float seconds);
    void Clear() { m_aChannels.clear(); }
    // The model whose gob plays every animation the channels play (null for a catalogue without a model).
    void SetGob(Gob* gob) { m_pGob = gob; }

private:
    Gob* m_pGob = nullptr;
    std::map<std::string, float> m_Lengths;
    std::vector<CAnimChannel> m_aChannels;
};

// The saved channels of one model, read back by the owner's loader.
struct CAnimSlotState
{
    std::vector<CAnimChannel> m_aChannels;
    Vector m_vRootPosition;
    Quaternion m_qRootOrientation;
    bool m_bPresent = false;
};

struct CAnimStateRecord
{
    CAnimSlotState m_Body;
    CAnimSlotState m_Head;
    CAnimSlotState m_Weapon;
    // Reads "AnimState" of the struct; false when it is absent.
    bool Read(CResGFF* pGFF, CResStruct* pStruct);
};

class CAnimBase
{
public:
    CAnimBase();
    virtual ~CAnimBase();
    CAnimBase(const CAnimBase&) = delete;
    CAnimBase& operator=(const CAnimBase&) = delete;

    // Plays "talk" ("CStalk" in cutscenes) on the model: with key positions and key bytes a facial track of
    // `keyCount` keys (six weights a key) and their head and eye angles over `duration` seconds; without
    // them the plain talk, which ends a playing talk track at its next advance. 0 without a model.
    virtual int PlayTalk(const void* positions, const void* keyBytes, const void* angles, int32_t keyCount,
                         float duration, int32_t cutscene);
    // A null scene takes the model out of its scene.
    virtual void SetScene(IScene* pScene);
    // The body for any slot.
    virtual Gob* GetModel(uint8_t slot);
    virtual CAnimChannels* GetChannels(uint8_t slot);
    // Writes "AnimState" with the channels of the models; 0 when the struct cannot be added.
    virtual int SaveAnimState(CResGFF* pGFF, CResStruct* pStruct);
    virtual void RestoreAnimationState(const CAnimStateRecord& record);
    // Makes the scene object of the model (named after the binding type); 0 when there is no such model.
    virtual int LoadModel(const CResRef& modelName, uint8_t slot);
    // Length in milliseconds of the animation of the id on the body, 0 when it lacks it.
    virtual int32_t GetAnimationLength(int32_t animation);
    virtual CQorString GetAnimationName(int32_t animation);
    virtual int PlayAnimationOnSlot(int32_t animation, float speedFactor, uint32_t flags, uint8_t slot);
    // Plays the id's model animation at the table's speed × the factor; 1 when the model took it.
    virtual int PlayAnimation(int32_t animation, float speedFactor, uint32_t flags, float start);
    // Turns the model to face the direction; 0 for a direction shorter than 0.0001.
    virtual int SetDirection(const Vector& direction);
    virtual void SetPosition(const Vector& position);
    virtual void GetPosition(Vector& out);
    virtual void ReleaseModel(uint8_t slot);
    // Advances the channels of every model (once a frame).
    virtual void UpdateChannels(float seconds);
    // As SetDirection, but through the scene object's turn, which also turns what is attached to it.
    virtual int TurnToDirection(const Vector& direction);
    // Moves the model and what is attached to it.
    virtual void MoveTo(const Vector& position);
    // The model's forward axis (its Y axis turned by its orientation); (1, 0, 0) without a model.
    virtual void GetForward(Vector& out);
    // Sets or clears flag bit 4 of the scene objects (a creature's head first, then its body).
    virtual void RaiseModelFlag();
    virtual void LowerModelFlag();
    // False without a model.
    bool SetOrientation(const Quaternion& orientation);

    // ---- Looks (objects/animbase_looks.cpp) ----
    // Slot 255: every mesh of the body takes the new texture (names lower-cased); with `remember` it is
    // the model's texture from then on. 1, or 0 without the model.
    virtual int SetTexture(const char* oldName, const char* newName, int32_t remember, uint8_t slot);
    // The remembered textures again.
    virtual int ReapplyTexture();
    // One texture for the whole model ("" when `use` is clear); with `remember` it is kept for reapplying.
    virtual int SetOverrideTexture(int32_t use, int32_t remember, const char* name, uint8_t slot);
    virtual int ReapplyOverrideTexture();
    // With `remember` the colour is kept (also while locked) for ClearColourOffset to return to; while
    // locked nothing is shown. 0 without a model.
    virtual int SetColourOffset(float r, float g, float b, int32_t remember);
    // Back to the remembered colour, or none; `forget` drops the remembered one first.
    virtual int ClearColourOffset(int32_t forget);
    // Applied also while locked.
    virtual void SetColourScale(float scale);
    virtual void LockColour() { m_bColourLocked = 1; }
    virtual void UnlockColour() { m_bColourLocked = 0; }
    // The scene objects have no named effects; the name goes lower-cased.
    virtual int StartNamedEffect(const char* name, float value);
    virtual int StopNamedEffect();
    // Fades the model's alpha to `target` over `duration` seconds through the application's running
    // interpolators; a new fade replaces a running one.
    virtual void FadeAlpha(float target, float duration);
    void SetTint(const Vector& colour);

    // Where and which way the owner last put the model: a model found elsewhere moved by itself.
    const Vector& GetLastSetPosition() const { return m_vLastSetPosition; }
    const Vector& GetLastSetDirection() const { return m_vLastSetDirection; }

    bool HasAnimation(int32_t animation);
    const CResRef& GetModelName() const { return m_ModelName; }
    uint8_t GetType() const { return m_nType; }
    void SetType(uint8_t type) { m_nType = type; }
    // Whether a model is there (a scene object or, without one, a channel catalogue a tool gave).
    bool HasBody() const { return m_pModel != nullptr || m_bCatalogueBody; }
    // Takes a scene object made elsewhere as the body model, owned from now on (a model made without the
    // model cache, e.g. a tool's or a test's); the body before it is released.
    void AdoptModel(Gob* pModel);
    // Gives the binding a body that has only channels (tools and tests without engine models).
    void UseCatalogueBody(const std::map<std::string, float>& lengths);

protected:
    static void FillCatalogue(Gob* pGob, CAnimChannels& channels);
    static int WriteChannels(CResGFF* pGFF, CResStruct* pParent, const char* label,
                             const CAnimChannels& channels);
    // Faces the model along a direction, turning what is attached to it as well when asked.
    int FaceDirection(const Vector& direction, bool turnAttached);

    // Starts one fade of that model's alpha (none for null).
    static void StartAlphaFade(Gob* pModel, float target, float duration);
    // The override texture of one model: "" unless `use` is set.
    static void ApplyOverrideTexture(Gob* pModel, int32_t use, const CResRef& name);
    static int SetModelOverrideTexture(Gob* pModel, int32_t use, int32_t remember, const char* name,
                                       CResRef& rememberedName, int32_t& rememberedUse);

    CResRef m_ModelName;
    CResRef m_OverrideTexture;
    int32_t m_bOverrideTexture = 0;
    Vector m_vSavedColour;
    Vector m_vColour;
    Gob* m_pModel = nullptr;
    float m_fColourScale = 1.0f;
    int32_t m_bSavedColour = 0;
    int32_t m_bColourLocked = 0;
    CAnimChannels m_BodyChannels;
    bool m_bCatalogueBody = false;
    uint8_t m_nType = 0;
    Vector m_vLastSetPosition;
    Vector m_vLastSetDirection;
};

class CCreatureAnimBase : public CAnimBase
{
public:
    CCreatureAnimBase();
    ~CCreatureAnimBase() override;

    int PlayTalk(const void* positions, const void* keyBytes, const void* angles, int32_t keyCount,
                 float duration, int32_t cutscene) override;
    Gob* GetModel(uint8_t slot) override;
    CAnimChannels* GetChannels(uint8_t slot) override;
    int SaveAnimState(CResGFF* pGFF, CResStruct* pStruct) override;
    void RestoreAnimationState(const CAnimStateRecord& record) override;
    int LoadModel(const CResRef& modelName, uint8_t slot) override;
    void ReleaseModel(uint8_t slot) override;
    void UpdateChannels(float seconds) override;
    // The body enters the scene and the head, hung from it, goes with it (a head hung before the body had
    // a scene would otherwise stay out of it, and its faces would never show).
    void SetScene(IScene* pScene) override;

    bool HasHead() const { return m_pHeadModel != nullptr || m_bCatalogueHead; }
    void UseCatalogueHead(const std::map<std::string, float>& lengths);
    void RaiseModelFlag() override;
    void LowerModelFlag() override;
    // A text for the creature's model, which has no use for it: 0.
    int AcceptText(const char* /*text*/) { return 0; }
    int SetTexture(const char* oldName, const char* newName, int32_t remember, uint8_t slot) override;
    int ReapplyTexture() override;
    int SetOverrideTexture(int32_t use, int32_t remember, const char* name, uint8_t slot) override;
    int ReapplyOverrideTexture() override;
    int StartNamedEffect(const char* name, float value) override;
    int StopNamedEffect() override;
    // One fade for the body and one for the head.
    void FadeAlpha(float target, float duration) override;
    void SetHeadTint(const Vector& colour);
    // Stores one of four values for the creature's own code; 1 for index 0 to 3, else 0.
    int SetIndexedValue(int32_t index, int32_t value);
    int32_t GetIndexedValue(int32_t index) const
    {
        return index >= 0 && index < 4 ? m_aIndexedValues[index] : 0;
    }
    // The weapon model the fighting-style code owns; the binding only saves and restores its channels and
    // root transform, and never deletes it. Null takes it away.
    void SetWeaponModel(Gob* pWeapon);
    Gob* GetWeaponModel() const { return m_pWeaponModel; }
    // Where the player's upper body aims (a unit direction in the world); straight ahead along +y until
    // the movement step gives one.
    void SetAimVector(const Vector& aim) { m_vAim = aim; }
    const Vector& GetAimVector() const { return m_vAim; }

private:
    CResRef m_HeadModelName;
    CResRef m_HeadOverrideTexture;
    int32_t m_bHeadOverrideTexture = 0;
    Gob* m_pHeadModel = nullptr;
    CAnimChannels m_HeadChannels;
    bool m_bCatalogueHead = false;
    // Owned by the fighting-style code; only its channels are saved here.
    Gob* m_pWeaponModel = nullptr;
    CAnimChannels m_WeaponChannels;
    int32_t m_aIndexedValues[4] = {};
    Vector m_vAim{0.0f, 1.0f, 0.0f};
};

// The binding of a visual effect's model.
class CVisualEffectAnimBase : public CAnimBase
{
public:
    CVisualEffectAnimBase() { m_nType = 2; }
    // The base load; a loaded effect model's emitters start spawning afresh.
    int LoadModel(const CResRef& modelName, uint8_t slot) override;
};
