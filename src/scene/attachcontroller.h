// The attach family: controllers that hang a child gob (the owner) from a named part of a parent gob.
//
// The child follows the part's world transform every frame and mirrors the parent's changes through a
// notification listener on the parent: colours, shown flag, speed and time scale (copy flag bit 0), alpha
// (bit 1), scene. When the parent goes, a child marked "diewithoutparent" goes with it; otherwise the
// child's next update clears its controller and leaves the child where it stands.
//
// Made by Gob::CreateController (kinds 0..3) and owned by the child.
#pragma once

#include "base/vectormath.h"
#include "scene/gobcontroller.h"

struct GobNotifyListener;

class AttachController : public GobController
{
public:
    static constexpr int32_t kType = 1001;

    // Moves the child into the parent's scene list, onto the part, among the parent's children, to the
    // parent's scale, and listens to the parent.
    AttachController(Gob* child, Gob* parent, Part* part, uint32_t copyFlags);
    ~AttachController() override;

    // The shared step of the family: the part's transform onto the child while the parent lives; without
    // it, the child is deleted (dieWithoutParent) or loses this controller. False once this controller may
    // be gone.
    bool Update(float dt) override;
    int OnSceneChanged(int32_t layer) override;
    // "diewithoutparent" with a number, TRUE or FALSE; the subclasses add their vector.
    int ParseKey(const char* line) override;
    int32_t GetType() const override { return kType; }
    AttachController* AsAttachController() override { return this; }
    Gob* GetTargetGob() const override { return m_Parent.Get(); }
    Part* GetTargetPart() const override { return m_Parent ? m_pPart : nullptr; }

    // Writes the part's world transform into the child and tells the child's listeners.
    virtual void Reapply();

    int32_t GetDieWithoutParent() const { return m_bDieWithoutParent; }
    uint32_t GetCopyFlags() const { return m_nCopyFlags; }

private:
    static void OnParentNotify(Gob* gob, int32_t key, void* user, void* argument);

    WeakRef<Gob> m_Parent;
    Part* m_pPart = nullptr;
    int32_t m_bDieWithoutParent = 0;
    GobNotifyListener* m_pListener = nullptr;
    uint32_t m_nCopyFlags = 0;
};

// Adds a translation (key "m_vTranslation") to the followed position, turned by the child's orientation
// unless that is the identity.
class AttachOffsetController : public AttachController
{
public:
    static constexpr int32_t kType = 1002;
    AttachOffsetController(Gob* child, Gob* parent, Part* part, uint32_t copyFlags);
    bool Update(float dt) override;
    int ParseKey(const char* line) override;
    int32_t GetType() const override { return kType; }

    Vector m_vTranslation;
    // Non-zero: the translation is added unrotated. Nothing sets it but code that wants it.
    int32_t m_bUnrotated = 0;
};

// Turns the followed orientation by a rotation (key "m_vRotation", degrees: x pitch, y roll, z heading).
class AttachRotateController : public AttachController
{
public:
    static constexpr int32_t kType = 1003;
    AttachRotateController(Gob* child, Gob* parent, Part* part, uint32_t copyFlags);
    bool Update(float dt) override;
    int ParseKey(const char* line) override;
    int32_t GetType() const override { return kType; }

    Vector m_vRotation;
};

// Follows the part's position only; the child keeps its own orientation.
class AttachPositionController : public AttachController
{
public:
    static constexpr int32_t kType = 1008;
    AttachPositionController(Gob* child, Gob* parent, Part* part, uint32_t copyFlags);
    bool Update(float dt) override;
    int32_t GetType() const override { return kType; }
};

// Shared by the controllers' key readers: the first word of `line` equals `key` (any case); `value`
// then points just past the keyword.
bool MatchControllerKey(const char* line, const char* key, const char** value);
// A number ("%d"), else TRUE / FALSE (any case); false, with `out` unchanged, for anything else.
bool ReadControllerSwitch(const char* text, float& out);
