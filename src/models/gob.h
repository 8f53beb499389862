// Gob: the engine's scene object, one placed instance of a model.
//
// A gob has a process-unique name, a transform with a uniform scale, a part tree (models/part.h) built
// over its model's node records, flags, events with listeners, an optional controller that hangs it from
// a part of another gob, and attached sub-models. Every gob is listed in a registry sorted by name without
// regard to case. Gobs are made from models by CreateModelGob (models/gobbuilder.h) and deleted by their
// owner; weak references to a gob (scene/weakref.h) read null once it is gone.
//
// A gob is the scene's gob: it implements ISceneGob, so the scene updates, culls, files, lights and draws
// it, and its light parts are the scene's lights (models/gob_scene.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/enginearray.h"
#include "base/vectormath.h"
#include "scene/gobcontroller.h"
#include "scene/lightmanager.h"
#include "scene/scenegob.h"

class IScene;
class Texture;
struct ShadowVolumeRecord;
struct Plane;
class Gob;
class LightPart;
class Part;
class ClothPart;
class CdVolume;
class DanglyBonePart;
class GobNodePart;
class WeaponTrailPart;
struct Model;
struct Animation;
class AnimationInstance;
class ChaseController;
class LookAtController;
class ICamera;
class ModelCacheEntry;
class SceneQuery;
struct AnimationEventListener;
using AnimationEventCallback = void (*)(Gob* gob, const char* event, void* user, int32_t argument);

// Flag bits of a gob.
enum GobFlag : uint32_t
{
    kGobFlag1 = 0x1, // busy
    kGobFlag2 = 0x2,
    kGobFlag4 = 0x4,
    kGobFlag8 = 0x8,
    kGobHidden = 0x10,
    kGobHidden2 = 0x20,
    kGobFlag8000 = 0x8000, // busy
    kGobFadeable = 0x10000,
    kGobFlag40000 = 0x40000,
    kGobShown = 0x80000,
    kGobFlag100000 = 0x100000,
    kGobPoseDrawn = 0x200000, // drawn this frame; the skin pose cache clears it
    kGobAnimated =
        0x400000, // an animation was applied; parts beyond their animation distance keep their pose
    kGobSceneBusy = 0x800000,
    kGobHasVolumes = 0x1000000,
    kGobFlag2000000 = 0x2000000,
    kGobHasDrawable = 0x8000000,
    kGobTreeChanged = 0x10000000,
    kGobRimLightSet = 0x20000000, // the gob has taken its first rim light (UpdateRimLight)
    kGobBoundsStale = 0x40000000,
    kGobHasTranslucent = 0x80000000u,
};
constexpr uint32_t kGobInitialFlags = 0x40890000;

// Keys of Notify; a listener of kGobEventAll hears every key.
enum GobEvent : int
{
    kGobEventTransform = 0,
    kGobEventColourModifier = 1,
    kGobEventShown = 2,
    kGobEventRimLight = 3,
    kGobEventSpeed = 4,
    kGobEventTimeScale = 5,
    kGobEventModAlpha = 6,
    kGobEventScene = 7,
    kGobEventTreeAttached = 8,
    kGobEventDestroyed = 10,
    kGobEventAll = 11,
};

// A shape a caller tests a gob against in place of its part tree (Gob::IntersectSegmentWithModel): the
// segment comes in the gob's local frame, and a hit answers its point and normal in that frame.
class IGobSegmentTester
{
public:
    virtual ~IGobSegmentTester() = default;
    virtual bool IntersectSegment(const Vector& p0, const Vector& p1, Vector* point, Vector* normal) = 0;
};

// A keyed notification listener (Gob::AddNotifyListener): the callback hears the gob, the key, the
// listener's user value and the notification's argument. The extra value and the byte are kept for the
// listener's owner; the delivery reads neither.
using GobNotifyCallback = void (*)(Gob* gob, int32_t key, void* user, void* argument);
struct GobNotifyListener
{
    int32_t m_nKey = 0;
    GobNotifyCallback m_pfnCallback = nullptr;
    void* m_pUser = nullptr;
    float m_fExtra = 0.0f;
    uint8_t m_nByte = 0;
};

class Gob : public ISceneGob
{
public:
    // The name is made unique against the gob registry and the scenes (see gob.cpp) and stored cut to 31
    // characters; the gob enters the registry.
    explicit Gob(const char* name);
    Gob(const Gob&) = delete;
    Gob& operator=(const Gob&) = delete;
    // Fires "destroyed", leaves the scene, drops controller, tree, models and registry entry, and clears
    // every weak reference last.
    ~Gob() override;

    const char* GetName() const override { return m_szName; }
    // The model's name, or null without a model.
    const char* GetModelName() const;
    // Null for gobs without a model (cameras, text).
    virtual Gob* AsModelGob() { return this; }

    // ---- Keyed notifications ----
    // A new listener of the key (kGobEventAll: every key), owned by the gob until removed; its handle.
    GobNotifyListener* AddNotifyListener(GobNotifyCallback callback, int32_t key, void* user, float extra,
                                         uint8_t byte);
    // Removes and frees the listener; one the gob does not hold is ignored.
    void RemoveNotifyListener(GobNotifyListener* listener);
    // Calls every listener of the key or of kGobEventAll, last added first. A listener removed by an earlier
    // one in the same round is not called; none is after the gob is gone.
    void Notify(int32_t key, void* argument);

    // ---- Flags ----
    void SetFlag1(bool on) { SetBit(kGobFlag1, on); }
    void SetFlag2(bool on) { SetBit(kGobFlag2, on); }
    void SetFlag8000() { m_nFlags |= kGobFlag8000; }
    void SetFlag40000() { m_nFlags |= kGobFlag40000; }
    void SetFlag4() { m_nFlags |= kGobFlag4; }
    void ClearFlag4() { m_nFlags &= ~uint32_t(kGobFlag4); }
    void SetFlag8() { m_nFlags |= kGobFlag8; }
    void ClearFlag8() { m_nFlags &= ~uint32_t(kGobFlag8); }
    bool TestFlag8() const { return (m_nFlags & kGobFlag8) != 0; }
    void SetHidden() { m_nFlags |= kGobHidden; }
    void ClearHidden() { m_nFlags &= ~uint32_t(kGobHidden); }
    void SetFlag100000() { m_nFlags |= kGobFlag100000; }
    void ClearFlag100000() { m_nFlags &= ~uint32_t(kGobFlag100000); }
    void ClearFlags(uint32_t bits) override { m_nFlags &= ~bits; }
    void SetFlags(uint32_t bits) override { m_nFlags |= bits; }
    uint32_t GetFlags() const override { return m_nFlags; }
    bool TestFlags(uint32_t bits) const { return (m_nFlags & bits) != 0; }
    void SetFadeable(bool on) { SetBit(kGobFadeable, on); }
    bool IsFadeable() const { return (m_nFlags & kGobFadeable) != 0; }
    bool IsShown() const { return (m_nFlags & kGobShown) != 0; }
    // Sets "shown"; when it was clear, fires the event and shows the gob this one hangs from.
    void Show();
    void ClearShown() { m_nFlags &= ~uint32_t(kGobShown); }
    // Busy while flagged busy or hidden, or while an instance keeps it busy.
    bool IsBusy() const;
    // Whether a playing instance carries the keeps-busy flag (scene/animlookup.cpp).
    bool IsAnyInstanceBusy() const;
    void SetFlag2000000(bool on, int32_t a, int32_t b, int32_t c);
    // Sets bit 0x4 of the model's flag word.
    void SetModelFlag4();

    // ---- Transform ----
    // Virtual so that a camera's checks apply to calls through the gob as well.
    virtual const Vector& SetPosition(float x, float y, float z);
    virtual const Quaternion& SetOrientation(float w, float x, float y, float z);
    // Also carries world-space cloth vertices, clears weapon trails and sets the previous position.
    void MoveTo(float x, float y, float z);
    // Also turns world-space cloth vertices about the gob.
    void TurnTo(float w, float x, float y, float z);
    const Vector& GetPosition() const override { return m_vPosition; }
    const Quaternion& GetOrientation() const override { return m_qOrientation; }
    const Vector& GetPreviousPosition() const { return m_vPreviousPosition; }
    // With `setBase` the base becomes `value` and the ratio of scale to base is kept; otherwise the scale
    // becomes value × base. Dependent gobs follow. False without a model.
    bool SetScale(float value, bool setBase) override;
    float GetScale() const override { return m_fScale; }
    float GetBaseScale() const { return m_fBaseScale; }
    float GetModelFactor() const;

    // ---- Parts ----
    // "root" gives the root part, else the first part of that name (pre-order).
    Part* FindPart(const char* name) const;
    // The first part of that name in pre-order; "root" is no special name here.
    Part* FindPartByName(const char* name) const;
    // Appends, in pre-order, every part of the main tree the predicate accepts (every part without one).
    void ForEachPart(bool (*predicate)(Part*), EngineArray<Part*>& list) const;
    // Each returns false when the part is missing. The setters lock the part against animation.
    bool SetPartLocalTransform(const char* name, const Vector& position, const Quaternion& orientation);
    bool SetPartWorldTransform(const char* name, const Vector& position, const Quaternion& orientation);
    bool GetPartLocalTransform(const char* name, Vector* position, Quaternion* orientation) const;
    bool GetPartWorldTransform(const char* name, Vector* position, Quaternion* orientation) const;
    // The local transform of the first gob-node part of the main tree; the getters answer the origin and
    // identity, and the setters do nothing, without one.
    Vector GetGobNodePosition() const;
    void SetGobNodePosition(const Vector& position);
    Quaternion GetGobNodeOrientation() const;
    void SetGobNodeOrientation(const Quaternion& orientation);
    // Every light part of the tree sorts among the dynamic lights with this priority (0: its node's own).
    void SetLightState(int32_t value);
    // Raises (or with `release` lowers) the animation lock of every part below the named one.
    bool StepAnimationLock(const char* name, bool release);
    float GetMaxLightRadius() const;

    // ---- Attachment ----
    // Hangs this gob from the named part of `gob`; null (and no controller) when either is missing.
    GobController* AttachToGobPart(Gob* gob, const char* partName, int kind, uint32_t flags);
    // Moves this gob to the target part, makes the attach controller of the kind (0..3) and joins the
    // target's scene; null for another kind (the move is kept).
    GobController* CreateController(Gob* target, Part* targetPart, int kind, uint32_t flags);
    // Replaces the controller (destroying an owned one); null clears it.
    GobController* SetController(GobController* controller, bool owned);
    // The controller; with a kind other than -1, only a controller of that kind.
    GobController* GetController(int kind = -1) const;
    // Lets go of the controller without deleting it when it is this one (its destructor calls this).
    void ForgetController(const GobController* controller);
    // The gobs hanging from this one (no duplicates); they follow its scale.
    void AddChild(Gob* child);
    void RemoveChild(Gob* child);
    void ControllerCommand(int32_t value);
    // Passes one key line to the controller's ParseKey; nothing without a controller.
    void ForwardControllerKey(const char* line);
    // Loads a model and hangs its part tree below the named part.
    bool AttachModel(const char* fileName, const char* partName);
    // Removes the named part with its subtree, releasing the models attached in it.
    bool DetachModel(const char* partName);
    // The same for a part of this gob's tree.
    bool DetachPartTree(Part* part);
    // Called before the listed parts (whole subtrees of this gob's trees) are deleted: takes them out of the
    // gob's lists and its scene's, lets go of the gobs hanging from them, and hands back the attached
    // models rooted among them, taken out of the attached lists. The caller releases those models after it
    // deleted the parts, whose destructors still read their nodes.
    std::vector<Model*> ForgetParts(const std::vector<Part*>& gone);
    // The index (0 or 1) of the gob list of its scene that holds the gob; 0 without a scene or in neither.
    int GetSceneListIndex() const;
    // The animation blend (models/gob_motion.cpp): the position scale of every playing animation. Below
    // 1e-6 each animation takes the scale its models' animation factors give it again.
    void SetAnimationBlend(float value);
    float GetAnimationBlend() const { return m_fAnimationScaleOverride; }
    // Every weapon trail of the gob at scale 1 (shown) or 0 (drawn collapsed, and no samples taken).
    static void ShowWeaponTrails(Gob* gob, bool show);
    // Re-hangs the gobs of reattachable reference parts (to `gob` at `partName`, or back here).
    void ReattachReferences(Gob* gob, const char* partName);
    // Model variants (models/gob_variants.cpp): part n of a model is its part named "partslot<n>"; replacing
    // it drops what hangs below that part and hangs the named model's tree there instead, until the gob is
    // rebuilt. Entries pair a part number with a model name; a number the model has no part for is passed
    // over. 1 when at least one part was replaced and every model named for a part of the model loaded; a
    // model that does not load leaves its part as it was.
    int32_t ReplaceParts(const EngineArray<int32_t>& parts, const EngineArray<const char*>& names);
    // The name of the part that holds part number n ("partslot<n>").
    static void GetPartSlotName(int32_t number, char (&out)[32]);
    // Every mesh part with a material draws with its own copy whose base texture becomes the named one
    // (a copy whose base texture is the default texture keeps it). 1 when some part took it.
    int32_t SetBaseTexture(const char* name);
    // Whether any mesh part draws with a material, so a base texture set on the gob shows.
    bool HasMeshMaterials() const;
    // SetBaseTexture under the name of the interface's by-name form; the first argument is not read.
    int32_t SetBaseTextureByName(const char* /*ignored*/, const char* name) { return SetBaseTexture(name); }
    // The own copies go back to the base textures their node materials name. 1.
    int32_t RestoreBaseTextures();

    // ---- Scene, speed and values ----
    IScene* GetScene() const { return m_pScene.Get(); }
    // Always 1.
    int SetScene(IScene* scene, int32_t value);
    void SetSpeed(float value);
    float GetSpeed() const { return m_fSpeed; }
    void SetTimeScale(float value, bool notify) override;
    float GetTimeScale() const override { return m_fTimeScale; }
    void SetDisplayMode0() { m_nDisplayMode = 0; }
    void SetDisplayMode1() { m_nDisplayMode = 1; }
    void SetDisplayMode2() { m_nDisplayMode = 2; }
    void SetExtraFloat(float value) { m_fExtraFloat = value; }
    void SetExtraWord(int32_t value) { m_nExtraWord = value; }
    int32_t GetUserWordA() const { return m_nUserWordA; }
    void SetUserWordA(int32_t value) { m_nUserWordA = value; }
    int32_t GetUserWordB() const { return m_nUserWordB; }
    void SetUserWordB(int32_t value) { m_nUserWordB = value; }
    void CopyUserWords(const Gob* gob);
    void SetUserPair(int32_t value);
    // A value game code keeps with the gob; pushing a new one keeps the old one as the previous value.
    void PushValue(int32_t value)
    {
        m_nPreviousValue = m_nValue;
        m_nValue = value;
    }
    int32_t GetValue() const { return m_nValue; }
    int32_t GetPreviousValue() const { return m_nPreviousValue; }
    // ---- Pose model ----
    // Follows the pose of the named model: releases the entry held, takes the model cache's entry of that
    // name and links every part of the main tree to the entry's part of the same node number and name.
    // "", null or "NULL" (any case), or an entry the cache refuses, leave every link cleared.
    void SetPoseModel(const char* name);
    ModelCacheEntry* GetPoseEntry() const { return m_pPoseEntry; }
    // Copies every linked part's local transform to its pose-model part; nothing without a pose entry.
    void CopyPoseToLinkedParts();
    // The expression frame of the face (a frame of its pose library, 24 a second); a new one moves the
    // current one to previous.
    void SetExpressionFrame(int32_t frame);
    int32_t GetExpressionFrame() const { return m_nExpressionFrame; }
    int32_t GetPreviousExpressionFrame() const { return m_nPreviousExpressionFrame; }
    // True for the halves "<model>a" / "<model>b" of a split model.
    bool IsSplitHalfA() const { return IsSplitHalf('a'); }
    bool IsSplitHalfB() const { return IsSplitHalf('b'); }
    float GetLodDistance() const { return m_fLodDistance; }

    // ---- Drawing (render/modelrender.cpp) ----
    // Draws the part tree under the gob's transform, with the focus-trail ghosts when they are on.
    void Render();
    // The recursive part walk; `setupOnly` keeps mesh parts from drawing.
    void RenderPartTree(Part* part, bool setupOnly);
    // The pass of parts whose drawing ignores the setup-only flag (weapon trails, software skins).
    void RenderPartTreeOnly();
    // Whether the gob's world box, moved as if the gob stood at `position`, lies inside every plane
    // (unit normal and d, the positive side outside).
    bool IsVisibleAt(const Vector& position, const Plane* planes, int count);
    // The shadow pass: the volumes of the meshes below `part` that cast in this gob's display mode.
    void RenderShadowVolumes(Part* part, const Vector& light, float value, ShadowVolumeRecord* out);
    // The shadow mode the gob takes from its model (its display mode): 1 casts the stencil shadow, 0 none.
    int16_t GetShadowMode() const { return m_nDisplayMode; }
    // The rim colour and rim-light position (vertex-shader registers 6 and 7) from the light behind the gob
    // as the camera sees it, eased toward by the frame time while the lighting smoothing switch is on; once
    // a frame from the gob's update (scene/sceneshadows.cpp).
    void UpdateRimLight(const LightManager& lights);
    void SetModAlpha(float alpha);
    float GetModAlpha() const { return m_fModAlpha; }
    // The alpha every part of the gob is drawn with.
    float GetTotalAlpha() const;
    float GetFadeAlpha() const { return m_fFadeAlpha; }

    // ---- Looks set by game code (models/gob_looks.cpp) ----
    // An additive colour for the lit parts; the second one, with its scale, is in force while its colour or
    // its scale is non-zero and then replaces the first. `notify` fires the colour-modifier event.
    void SetColourOffset(float r, float g, float b, bool notify);
    void SetColourOffsetAndScale(float r, float g, float b, float scale, bool notify);
    // Mode 1 tints every part (0.5 leaves a channel as it is, 1.0 doubles it); other modes do nothing.
    void ApplyTintToParts(int32_t mode, const Vector& colour);
    // The colour every part's vertex colour is multiplied by (white without a tint).
    Vector GetPartColourFactor() const;
    // The additive colour of the lit parts from the two offsets above.
    Vector GetColourOffsetInForce() const;
    const Vector& GetColourOffset() const { return m_vColourOffset; }
    const Vector& GetScaledColourOffset() const { return m_vScaledColourOffset; }
    float GetColourOffsetScale() const { return m_fColourOffsetScale; }
    // Every mesh part draws with its own copy of the numbered material of that name (the material files of
    // the data are named by number); false when the name is no number or there is no such material.
    bool SetMaterial(const char* name);
    // Every mesh part draws with its node's material again.
    void DropPartMaterials();
    // SetTextureOverride under the name the game's looks use.
    bool SetOverrideTexture(const char* name);
    // Mesh-part sets: a mesh part whose name ends in "_ps1" belongs to set 1, one ending in "_ps2" to set 2
    // (any case); the other parts belong to both. Selecting a set hides the parts of the other one. Set 1
    // is drawn until another is chosen.
    void SelectPartSet1() { SelectPartSet(1); }
    void SelectPartSet2() { SelectPartSet(2); }
    void SelectPartSet(int32_t set);
    int32_t GetPartSet() const { return m_nPartSet; }
    // The shadow model drawn with the gob: its tree hangs below the root part. A new name replaces the old
    // shadow; "" or "NULL" (any case) removes it. False when the named model cannot be loaded (the gob then
    // has no shadow model).
    bool SetShadowModel(const char* name);
    const char* GetShadowModel() const { return m_szShadowModel; }
    // The room the gob keeps around itself, as its creature's appearance gives it.
    void SetPersonalSpace(float value) { m_fPersonalSpace = value; }
    float GetPersonalSpace() const { return m_fPersonalSpace; }
    // The focus look: the gob trails its motion ghosts while on. Switching it on while on keeps the ghosts
    // (unlike CaptureMotionSnapshot, which would switch them off).
    void SetFocusLook(bool on);
    bool HasFocusLook() const { return m_nSnapshotState >= 0; }
    // The counted reference SetOverrideTexture holds, given back with the gob.
    struct OverrideTextureHold
    {
        Texture* m_pTexture = nullptr;
        OverrideTextureHold() = default;
        OverrideTextureHold(const OverrideTextureHold&) = delete;
        OverrideTextureHold& operator=(const OverrideTextureHold&) = delete;
        ~OverrideTextureHold();
    };
    OverrideTextureHold m_OverrideTextureHold;
    // Named effects: the scene object has none, so both take no action.
    void StartNamedEffect(const char* /*name*/, float /*value*/) {}
    void StopNamedEffect() {}
    // The motion effect: while on, the moving gob pushes its scene's wind with that strength (radius and
    // amount 0 take the defaults: 1.2 units and the distance moved since the last frame); off clears the
    // three settings.
    void SetMotionEffect(int32_t on, float strength, float radius, float amount);
    // Every emitter of the part tree starts spawning afresh: its carried spawn time goes back to 0.
    void ClearEmitterState();
    // Every emitter of the part tree is switched on (1.0) or off (0.0).
    void SetEmittersSwitch(float value);
    // The local transform of the model's root part, as stored; false (and nothing read or set) without one.
    bool GetRootPosition(Vector* out) const;
    bool SetRootPosition(const Vector& position);
    bool GetRootOrientation(Quaternion* out) const;
    bool SetRootOrientation(const Quaternion& orientation);
    Vector m_vColourOffset;
    Vector m_vScaledColourOffset;
    float m_fColourOffsetScale = 0.0f;
    Vector m_vPartTint{0.5f, 0.5f, 0.5f};
    bool m_bPartTint = false;

    // ---- Appearance and the render item (models/gob_appearance.cpp) ----
    // The distance fade's factor, stored as given.
    void SetFadeAlphaDirect(float value) { m_fFadeAlpha = value; }
    // The colour the lit parts add and the alpha they are multiplied by; in force while the colour is not
    // black or the alpha is not 0. `notify` fires the colour-modifier event.
    void SetColourModifier(float r, float g, float b, float a, bool notify);
    // A colour the lit parts add, in force from now on; `notify` fires the rim-light event.
    void SetRimLight(float r, float g, float b, bool notify);
    // Every mesh part of the tree draws without fog, or with it again.
    void DisableFog();
    void EnableFog();
    // Lowers (or raises) the detail of the base textures of the gob's materials; a texture is shared, so
    // every user of it sees the change. The number of materials changed (0 for the current level).
    int32_t SetDownsampleMax(int32_t level);
    // The texture the environment-mapped meshes reflect; null, "" or "NULL" clears it. The gob's own
    // material copies get environment-mapped base textures. False (nothing changed) when the texture
    // cannot be had or is missing.
    bool SetTextureOverride(const char* name);
    // Applies the texture-information text to every base texture of the gob's materials of that name
    // (any case); 1 when one matched, else 0.
    int32_t ApplyTextureInfo(const char* textureName, const char* text);
    // The material id of every mesh node of the model with a material, once each, in node pre-order.
    void GetMaterialIds(EngineArray<int32_t>& out) const;
    // SetMaterial and SetPartMaterial with the material named by its number.
    bool SetMaterialById(int32_t id);
    bool SetPartMaterialById(const char* partName, int32_t id);
    // The named mesh part draws with its own copy of the numbered material of that name; false when there
    // is no such mesh part or material.
    bool SetPartMaterial(const char* partName, const char* materialName);
    // Each mesh part whose node material id is listed in `ids` draws with the material named at the same
    // index (loaded once for all such parts); the others keep theirs.
    void ReplaceMaterials(const EngineArray<int32_t>& ids, const EngineArray<const char*>& names);
    // Each mesh part whose node's material group is listed in `groupIds` (the last entry of it counts)
    // draws with the material named at that index (none for a null name). False when a named material
    // did not load.
    bool ShareMaterials(const EngineArray<int32_t>& groupIds, const EngineArray<const char*>& names);
    // The render list's questions. Prepared once a frame before the buckets are sorted: the translucent
    // flag is recomputed after the tree changed, and a billboard gob turns to the camera.
    void PrepareRender(float dt) override;
    // Hands the scene the gob's position with its bounding-sphere radius, the pass, the lights that may
    // light it and its light set, then fills the shader lights from the context's lights.
    void PrepareRenderContext(SceneRenderContext& context, int pass) override;
    // The rim light of the context's lights into the two shader vectors (nothing without a light manager).
    void UpdateShaderLight(const SceneRenderContext& context);
    bool IsOpaqueDrawable() const;
    bool HasModelFlag1() const;
    bool IsTranslucent() const;
    float GetCameraDepth() const { return m_fCameraDepth; }
    // Gobs of one model sort together; a model drawn without depth test sorts after the others of its
    // serial range.
    uint32_t GetRenderSortKey() const override;

    // ---- Part-tree walks (models/parttreewalks.cpp) ----
    // The gob-node part's local transform; false without one (and for the getters without `out`).
    bool GetGobNodePosition(Vector* out) const;
    bool GetGobNodeOrientation(Quaternion* out) const;
    // The gob-node part back at the origin without a turn; its orientation, or null without one.
    Quaternion* ResetGobNodeTransform();
    // Breadth first over the main tree: which 0 sets every part's ambient colour, 1 its diffuse colour;
    // parts whose node materials share an id share one new material.
    void SetMaterialColour(int32_t which, const Vector& colour);
    // 2 the cube multiplier, 3 the bump coordinate multiplier, 4 the falloff.
    void SetMaterialScalar(int32_t which, float value);
    // Every mesh part lets go of its own material, and those materials are deleted.
    void ReleaseOwnMaterials();

    // ---- Bounds ----
    void GetBounds(Vector* min, Vector* max) const;
    // The box of the tree's mesh vertices in the gob's frame, with the gob's scale applied, published as
    // the bounds (GetBounds). Without vertices the box stays inverted at (10000, -10000) per axis.
    void RecomputeBounds();
    // RecomputeBounds, then GetBounds.
    void GetFreshBounds(Vector* min, Vector* max);
    // The nearest crossing of the world segment with the gob's part tree (or, with the query's volume
    // switch, its first collision volume hit): the gob, with the world point in *out and the query; null
    // for no hit, a split model, a gob the query skips or a segment that misses the bounding sphere
    // (models/gob_segment.cpp).
    Gob* IntersectSegment(Vector p0, Vector p1, Vector* out, SceneQuery* query);
    // The first collision volume in list order that the segment hits (only those that block lens flares
    // with `flaggedOnly`): true, its point in *out and its name in the query.
    bool IntersectVolumes(Vector p0, Vector p1, Vector* out, bool flaggedOnly, SceneQuery* query);
    // TestSegment without a query: true on a hit, with the hit point in *out when given.
    bool IntersectSegmentNoQuery(const Vector& p0, const Vector& p1, Vector* out);
    // An operation of the interface that answers 0 whatever it is given.
    int32_t ReturnZero(int32_t /*argument*/) const { return 0; }
    // The segment test against a caller's shape instead of the part tree: null without a model, for a
    // split model, for a gob the query skips (flag 0x2, or faded to 0.25 or below), and when the segment
    // misses the gob's bounding sphere. On a hit the point and normal go back to world space into the
    // query (and the point into *out when given) and the gob is the answer.
    Gob* IntersectSegmentWithModel(IGobSegmentTester* tester, const Vector& p0, const Vector& p1, Vector* out,
                                   SceneQuery* query);
    // Recomputes the local bounds when stale or turned since, and answers them in world space.
    void GetWorldBounds(Vector* min, Vector* max);
    // Centre of the local bounds (not rotated or scaled) and their full diagonal.
    void GetBoundingSphere(Vector* centre, float* radius) const;
    // The depth of the gob's box in front of the camera (0 when the box reaches across the camera's plane),
    // passed on to the gob this one is attached to (models/gobbounds.cpp).
    void UpdateCameraDepth(ICamera* camera);
    // The level-of-detail distance (the depth, shortened for boxes larger than 3.52 across) and the
    // character fade between the fade distances; an attached gob takes its parent's. With the distance fade
    // switched off: distance 0 and no fade.
    void UpdateDistanceFade();

    // ---- The scene's gob (models/gob_scene.cpp) ----
    bool HasModel() const override { return m_pModel != nullptr; }
    uint16_t GetModelFlags() const override;
    float GetModelAlpha() const override { return GetTotalAlpha(); }
    bool IsCamera() const override { return false; }
    // The camera this gob is, or null (cameras update even while their scene is disabled).
    virtual ICamera* AsCamera() { return nullptr; }
    float GetAlphaProduct() const override { return GetTotalAlpha(); }
    // The model-space box the gob was built with.
    void GetLocalBounds(Vector& outMin, Vector& outMax) const override;
    void GetWorldBounds(Vector& outMin, Vector& outMax) override { GetWorldBounds(&outMin, &outMax); }
    // The controller's move, then the world positions of the gob's lights.
    void Update(float dt) override;
    // IntersectSegment from start to *end: on a hit *end moves to the nearest hit point.
    bool TestSegment(const Vector& start, Vector* end, SceneQuery* query) override;
    // Update with the gob's scene current and the gob's frame stamp one behind the scene's frame counter
    // (so the step runs even if the gob was updated this frame); both are restored afterwards. Without a
    // scene it is Update.
    void UpdateInOwnScene(float dt);
    GobLightSet* GetLightSet() override { return &m_lightSet; }
    // The render item's draw: Render, without depth test for a model flagged to draw over everything.
    void Draw() override;
    float GetSortDepth() const override { return m_fCameraDistance; }
    // The light parts of every part tree of the gob (main, further and attached trees), pre-order.
    void CollectSceneLights(EngineArray<SceneLight*>& out) const;
    // Gives every light part its world position now.
    void RefreshLightPositions();
    // Enters the scene's gob list (0 or 1) with the scene's flags and lists the gob's lights with its
    // render list; leaving takes the gob and its lights out of every list of the scene.
    void JoinSceneLists(int list, uint32_t flags);
    void LeaveSceneLists();
    // Lists the lights, emitters and cloth of trees attached since the gob joined its scene (listing twice
    // is harmless).
    void RegisterSceneLights();

    // ---- Animation (scene/animinstance.cpp, scene/animlookup.cpp, scene/gobupdate.cpp) ----
    // Plays, reuses, queues or stops an animation (flags: AnimationInstanceFlag). A fade time of -1 takes the
    // animation's own; "current" names the current instance; an empty name or "NULL" stops every instance.
    // 1 when done or ignored, 0 on failure with *status 1 (no such animation), 2 (the new instance was
    // destroyed meanwhile) or 3 (the gob was destroyed meanwhile).
    int PlayAnimation(const char* name, float speed, int32_t flags, float startTime, float fadeTime,
                      int32_t* status);
    // A pose-curve instance at the top of the list; nothing when the animation is not found.
    void PlayPoseCurve(const char* name, const float* positions, const float* poseFractions, int32_t count,
                       float duration);
    // A facial track at the top of the list (scene/facialtrack.cpp), on the named animation as its pose
    // library: count keys at `positions` (fractions of the duration), each with weightsPerKey + 3 bytes and
    // 7 angles; the gob's expression frames are taken along. Nothing when the animation is not found.
    virtual void PlayFacialTrack(const char* name, const float* positions, const uint8_t* keyBytes,
                                 const float* angles, int32_t count, float duration, int32_t weightsPerKey);
    // When a pose curve or facial track plays, the named instance ends at its next advance.
    void FinishPoseTracks(const char* name);
    // Delivers an event to the event listeners, last registered first.
    void FireEvent(const char* name, int32_t argument);
    // Fires "done<name>" and deletes the instance, which the caller took out of the list.
    void FinishInstance(AnimationInstance* instance, bool dropLookAt);
    // Settles on a hard start, resets the motion part and fires "start<name>".
    void StartInstance(AnimationInstance* instance);
    // The per-frame driver of the instances.
    void UpdateAnimations(float dt, bool animate, bool events);
    void FireTimedEvents(const Animation* animation, float previous, float time, int32_t bits);
    // The animation of that name: the model's own, the add-animation models', the supermodels', else the
    // model's "default". The add-animation model it came from goes to *outAddModel (null otherwise).
    Animation* FindAnimation(const char* name, Model** outAddModel) const;
    // The position scale a new instance of the animation gets.
    float GetAnimationScale(const Model* model, const Animation* animation, const Model* addModel) const;
    AnimationInstance* GetCurrentInstance() const;
    bool HasAnimation(const char* name, float* length, const char** ownerName) const;
    void SetAnimationFlags(const char* name, int32_t bits, uint8_t set);
    AnimationInstance* FindAnimationInstance(const char* name, float* time, float* length) const;
    int32_t GetInstanceCount() const { return m_aInstances.count; }
    AnimationInstance* GetInstance(int32_t index, const char** name, float* time, float* length,
                                   int32_t* flags, float* speed) const;
    AnimationInstance* GetTopInstance(const char** name, float* time, float* length, int32_t* flags,
                                      float* speed) const;
    void RequestSettle() { SetFlags(kGobFlag40000); }
    bool IsPlayingGobAnimation() const;
    AnimationEventListener* AddAnimationEvent(AnimationEventCallback callback, const char* name, void* user,
                                              int32_t extra, uint8_t byte);
    void RemoveAnimationEvent(AnimationEventListener* listener);
    void SetTopInstanceFlags(int32_t bits);
    void SubtractTopInstanceFlags(int32_t value);
    // A part that must be animated in every frame asks for it here: the gob's animation is then never
    // skipped for distance.
    void SetAnimateEveryFrame(bool on) { m_bAnimateEveryFrame = on; }
    bool GetAnimateEveryFrame() const { return m_bAnimateEveryFrame; }
    // What this frame's update runs; false when the gob is not updated at all this frame.
    bool DecideUpdate(bool* animate, bool* events, bool* controller, bool* callbacks);
    // The camera's distance to the gob, for the animation level of detail.
    void UpdateCameraMeasures(ICamera* camera) override;
    // Deletes every instance and listener without firing anything; the destructor's.
    void DestroyAnimations();

    EngineArray<AnimationInstance*> m_aInstances;
    EngineArray<AnimationEventListener*> m_aAnimationListeners;
    // Models whose animations the gob may play besides its own (scene/animmodels.cpp): one counted
    // reference each, highest priority first, equal priorities in the order they were added.
    struct AddAnimationModelEntry
    {
        Model* model;
        int32_t priority;
    };
    std::vector<AddAnimationModelEntry> m_aAddAnimationModels;
    // Adds the model of that name (loading it when no entry has it) or moves an entry to the priority; 1 on
    // success, 0 when the model cannot be had.
    virtual int32_t AddAnimationModel(const char* name, int32_t priority);
    // Removes the named model, or every one for a null name (last first); the instances playing its
    // animations end with "done<name>".
    virtual void RemoveAnimationModel(const char* name);
    // The models in list order; their count.
    virtual int32_t GetAnimationModels(std::vector<Model*>& out) const;
    // Index of the entry whose model has the name (ignoring case), or -1 (also for a null name).
    int32_t FindAddAnimationModel(const char* name) const;
    virtual bool HasAddAnimationModel(const char* name) const { return FindAddAnimationModel(name) != -1; }
    void RemoveAnimationModelAt(size_t index);
    // Turns the named own part towards the target's named part (scene/lookat.cpp); without either part the
    // running look-at is released instead. Limits in degrees (at most 89), fade time in seconds.
    virtual void StartLookAt(Gob* target, const char* targetPartName, const char* ownPartName, float yawLimit,
                             float pitchLimit, float fadeTime, float distanceLimit);
    // The look-at fades out and goes.
    void ReleaseLookAt();
    // The frame's look-at step: tracking while alive, else the controller goes with its instance.
    void UpdateLookAt();
    // Deletes the controller with its instance, without events.
    void DropLookAt();
    // The look-at switch of a named own part (names compared without regard to case): off releases a
    // running look-at and refuses new ones on that part until it is switched on again.
    void SetLookAtSwitch(const char* partName, bool on);
    bool IsLookAtSwitchedOn(const char* partName) const;
    LookAtController* m_pLookAt = nullptr;
    std::vector<std::string> m_aLookAtOffParts;
    // Used as every new instance's position scale when at least 1e-6.
    float m_fAnimationScaleOverride = 0.0f;
    float m_fCameraDistance = 0.0f;
    // The wind push of a moving gob (flag 0x2000000): radius (1.2 when 0), strength, and a fixed amount
    // (when 0, the distance moved since the previous position serves).
    float m_fWindPushRadius = 0.0f;
    float m_fWindPushStrength = 0.0f;
    float m_fWindPushAmount = 0.0f;
    // Adds the gob's push to its scene's wind when it moved far enough.
    void PushWind();
    // Puts every dangly chain at rest under the part it hangs from (scene/danglybone.cpp).
    virtual void ResetDanglyBones();
    // Places every dangly chain from the world transform of the part its root hangs from (the gob's own
    // transform for a root without parent): the chains start again from there.
    void UpdateDanglyBones() { ResetDanglyBones(); }
    // One frame of every dangly chain whose gob runs at a time scale of at least 0.05.
    void SolveDanglyBones();

    // ---- Fields ----
    GobLightSet m_lightSet;
    uint32_t m_nFlags = kGobInitialFlags;
    float m_fCameraDepth = 0.0f;
    int32_t m_anUserPair[2] = {};
    char m_szName[32] = {};
    // Counted references.
    Model* m_pModel = nullptr;
    Model* m_apFurtherModels[2] = {};
    std::vector<WeaponTrailPart*> m_apTrailParts;
    // Reads null once the scene is destroyed.
    WeakRef<IScene> m_pScene;
    Part* m_pRootPart = nullptr;
    Part* m_apFurtherRoots[2] = {};
    Vector m_vPosition;
    Quaternion m_qOrientation;
    Vector m_vPreviousPosition;
    Quaternion m_qPreviousOrientation;
    // Focus-trail ghosts: four past transforms; -1 means no trails, else the ghosts' count so far.
    Vector m_avHistoryPositions[4];
    Quaternion m_aqHistoryOrientations[4];
    int32_t m_nSnapshotState = -1;
    int32_t m_nPartSet = 1;
    char m_szShadowModel[32] = {};
    // The root of the shadow model's attached tree; null without a shadow.
    Part* m_pShadowRoot = nullptr;
    float m_fPersonalSpace = 0.0f;
    int32_t m_nHasLights = 0;
    uint8_t m_nDownsampleMax = 1;
    int16_t m_nDisplayMode = 0;
    int16_t m_nColourModifierActive = 0;
    int16_t m_nRimLightActive = 0;
    Vector m_vColourModifier{1.0f, 1.0f, 1.0f};
    float m_fColourModifierAlpha = 1.0f;
    float m_fModAlpha = 1.0f;
    float m_fFadeAlpha = 1.0f;
    float m_fAnimationBlend = 0.0f;
    Vector m_vRimLight;
    // Models attached by AttachModel (counted) and the roots of their trees, index for index.
    std::vector<Model*> m_apAttachedModels;
    std::vector<Part*> m_apAttachedRoots;
    std::vector<CdVolume*> m_apVolumeParts;
    std::vector<ClothPart*> m_apClothParts;
    std::vector<DanglyBonePart*> m_apDanglyRoots;
    int32_t m_nExtraWord = 0;
    Vector m_vBoundsMin;
    Vector m_vBoundsMax{1.0f, 1.0f, 1.0f};
    Quaternion m_qBoundsOrientation;
    Vector m_vLocalMin{-1e10f, -1e10f, -1e10f};
    Vector m_vLocalMax{1e10f, 1e10f, 1e10f};
    float m_fSphereRadius = 1.0f;
    Vector m_vSphereCentre;
    float m_fLodDistance = 0.0f;
    int32_t m_anFlag2000000Words[3] = {};
    GobController* m_pController = nullptr;
    bool m_bOwnsController = false;
    int32_t m_nUpdateStamp = -1;
    int32_t m_nUserWordA = 0;
    int32_t m_nUserWordB = 0;
    float m_fScale = 1.0f;
    float m_fBaseScale = 1.0f;
    // Gobs hanging from this one through controllers.
    std::vector<Gob*> m_apDependents;
    GobNodePart* m_pFirstGobNodePart = nullptr;
    // Light colour and position of the shader light (vertex-shader registers 6 and 7).
    Vector m_avShaderLight[2];
    // The texture the environment-mapped meshes reflect in place of their material's (not owned).
    Texture* m_pTextureOverride = nullptr;
    float m_fSpeed = 1.0f;
    float m_fTimeScale = 1.0f;
    float m_fExtraFloat = 1.0f;
    int32_t m_nExpressionFrame = 0;
    int32_t m_nPreviousExpressionFrame = 0;
    // The head and eye parts of facial tracks ("head_bob", "FBeyeL", "FBeyeR"), looked up while null.
    Part* m_apFaceParts[3] = {};
    bool m_bAnimateEveryFrame = false;
    // The model-cache entry whose parts this gob's parts are linked to (SetPoseModel), held; null.
    ModelCacheEntry* m_pPoseEntry = nullptr;
    int32_t m_nValue = 0;
    int32_t m_nPreviousValue = 0;

    static int32_t s_nLiveGobs;
    static int32_t s_nGobsCreated;

private:
    void SetBit(uint32_t bit, bool on) { m_nFlags = on ? (m_nFlags | bit) : (m_nFlags & ~bit); }
    bool IsSplitHalf(char letter) const;

    EngineArray<GobNotifyListener*> m_aNotifyListeners;
};

// The registered gob of that name (any case), or null.
Gob* FindGobByName(const char* name);
// The character-fade distances of the process: the defaults each area starts from (16 and 24), and the
// near distance with the far one as stored. Storing doubles the far distance (kept above the near one),
// which is what the distance fade uses: an area with the defaults fades from 16 to 48, while before any
// area stored its values the fade runs from 16 to 24.
void GetDefaultCharacterFade(float* nearDistance, float* farDistance);
void GetCharacterFade(float* nearDistance, float* farDistance);
void SetCharacterFade(float nearDistance, float farDistance);
// Back to the pair in force before any area stored its own (16 and 24, as at start-up).
void ResetCharacterFade();

// The index of the registered gob of that name (any case), else where a gob of that name would go.
int32_t FindGobIndex(const char* name);
int32_t GetGobCount();
Gob* GetRegisteredGob(int32_t index);

// Moves the gob into a scene (null: out of every scene) and fires the scene event; 0 when it is there.
int SetSceneEx(Gob* gob, IScene* scene, int list, int32_t value);
// Takes a light part that is going away out of the render list and light manager of the gob's scene.
void ForgetSceneLight(Gob* gob, SceneLight* light);
// The same for an emitter or cloth part.
void ForgetScenePart(Gob* gob, Part* part);
// Starts the focus-trail history (on, while off) or stops it; the new state word.
int32_t CaptureMotionSnapshot(Gob* gob, bool on);
// The distance-fade switch of every gob's UpdateDistanceFade: off while a cutscene or the minigame runs.
bool GetDistanceFadeEnabled();
