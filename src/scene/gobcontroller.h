// GobController: what moves one gob every frame from the state of other gobs.
//
// A gob holds at most one current controller (Gob::SetController) and runs it from its own update. The
// controller keeps weak references to its target gobs and updates each of them first, so a controller
// always reads where its targets stand this frame. The attach family (scene/attachcontroller.h) hangs a
// gob from a part of another; the chase controller (scene/chasecontroller.h) makes a camera follow a gob;
// the game's camera behaviours derive from this class as well.
#pragma once

#include "base/enginearray.h"
#include "scene/weakref.h"

#include <cstdint>

class AttachController;
class ChaseController;
class Gob;
class ISceneGob;
class Part;

class GobController
{
public:
    // Empty targets; `owner` is the gob the controller moves (it may be null for a controller not yet
    // placed on a gob).
    explicit GobController(Gob* owner);
    GobController(const GobController&) = delete;
    GobController& operator=(const GobController&) = delete;
    // Releases every target and, when the owner still has this controller, leaves the owner without one.
    virtual ~GobController();

    // The owner moved to another scene layer; 0 when nothing was done.
    virtual int OnSceneChanged(int32_t /*layer*/) { return 0; }
    // Updates the live targets (dropping dead ones, last to first); true while the owner lives and still
    // has this controller. A subclass runs it first and must not touch itself once it answers false.
    virtual bool Update(float dt);
    // One key line forwarded by the owner ("dist 12", "diewithoutparent TRUE"); 1 when it set something.
    virtual int ParseKey(const char* /*line*/) { return 0; }
    // 1001, 1002, 1003, 1008 for the attach family, 1005 for the chase controller, 4200.. for cameras.
    virtual int32_t GetType() const { return 0; }
    virtual AttachController* AsAttachController() { return nullptr; }
    // A further type query that no controller class answers.
    virtual GobController* AsOtherController() { return nullptr; }
    virtual ChaseController* AsChaseController() { return nullptr; }

    // A command from game code (Gob::ControllerCommand).
    virtual void Command(int32_t /*value*/) {}
    // The gob this one hangs from and its part, or null.
    virtual Gob* GetTargetGob() const { return nullptr; }
    virtual Part* GetTargetPart() const { return nullptr; }

    // Adds a target (the same gob may be added twice); RemoveGob drops its first entry, order kept.
    void AddGob(ISceneGob* gob);
    void RemoveGob(ISceneGob* gob);
    int32_t GetTargetCount() const { return m_apTargets.count; }
    ISceneGob* GetTargetAt(int32_t index) const;

    // The owner, or null once it is gone.
    Gob* GetOwner() const;
    // Moves the controller to another owner (a camera behaviour handed to a new camera).
    void SetOwner(Gob* owner);

private:
    EnginePtrArray<WeakRef<ISceneGob>> m_apTargets;
    // Held weakly: a camera behaviour that the camera does not own may outlive its camera.
    WeakRef<Gob> m_Owner;
};
