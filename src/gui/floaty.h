// Floaty labels: small panels pinned to objects of the world (damage numbers and status words that rise
// above a creature and fade, icons, the floating health bar of a target).
//
// Game logic asks for a floaty by a row of the floaty table (table 59) or by a parameter record. Every
// floaty lives in one of two process-wide lists, grouped by the object it follows: the transient list
// (floaties that end after their duration) and the managed list (floaties their owner removes by id). Once
// a frame UpdateFloaties ages them on the game clock, moves each floaty's panel to the screen position of
// its owner's hook (rising from the start to the end height over its life), drops the expired ones and
// stacks overlapping floaties of one owner. The panels themselves are the in-game screens' (text, text with
// icon, health bar); they are made through the makers those screens register here.
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"
#include "gui/guidraw.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGameObject;
class CGuiManager;
class CPanelFloatyBase;

// ---- Parameter records: filled by the caller, copied by the floaty

struct CFloatyParams
{
    enum EKind : int32_t
    {
        kText = 1,
        kImage = 2,
        kBar = 3,
    };
    explicit CFloatyParams(int32_t kind) : m_nKind(kind) {}

    int32_t m_nKind;
    // Seconds; 0 or less means no expiry.
    float m_fDuration = 0.0f;
    // World units above the hook at the start and at the end of the life.
    float m_fStartHeight = 0.0f;
    float m_fEndHeight = 0.0f;
    // Screen units added to x (ApplyStagger).
    float m_fFanOffset = 0.0f;
    // Set: a text floaty fades out over the last three quarters of its life.
    int32_t m_bFade = 0;
    CGameObject* m_pOwner = nullptr;
    // 0: one is assigned.
    uint32_t m_nId = 0;
    CQorString m_sAttachHook = "camerahook";
    // The id a managed floaty was stored under (written back).
    uint32_t m_nResultId = 0;
};

// A text floaty's parameters: white, no text, no icon.
struct CFloatyTextParams : public CFloatyParams
{
    CFloatyTextParams() : CFloatyParams(kText) {}
    // With the flag, the fan offset takes the next step of the process-wide cycle 0, -10, +10, -20, +20
    // (so consecutive fanned floaties spread sideways); without it, 0.
    void ApplyStagger(int32_t flag);

    CQorString m_sText;
    // Icon image name; empty for none.
    CQorString m_sIcon;
    float m_fColour[3] = {1.0f, 1.0f, 1.0f};
};

// A picture floaty: the image and the size its panel gives it (and the point of the picture that sits on
// the hook, kept for the callers that name one).
struct CFloatyImageParams : public CFloatyParams
{
    CFloatyImageParams() : CFloatyParams(kImage) {}

    CQorString m_sImage;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    float m_fAnchor[2] = {0.5f, 0.5f};
};

// A health bar floaty. The owner may be given by id (m_nOwnerId) when the caller holds no pointer; the
// label and maximum are what the caller knew of the target when it asked.
struct CFloatyBarParams : public CFloatyParams
{
    CFloatyBarParams() : CFloatyParams(kBar) {}

    uint32_t m_nOwnerId = 0xFFFFFFFFu;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    std::string m_sLabel;
    float m_fMaximum = 0.0f;
};

// What a floaty was made from, as the queries below report it.
struct CFloatyLabelRecord
{
    uint32_t objectId = 0xFFFFFFFFu;
    // The floaty table's row and the talk-table string the text came from (-1 when not).
    int32_t row = -1;
    int32_t strRef = -1;
    // The life in seconds (-1: never ends) and the seconds shown so far.
    float lifetime = -1.0f;
    float age = 0.0f;
    uint32_t id = 0;
    int32_t kind = CFloatyParams::kText;
    CQorString text;
    CQorString icon;
    CQorString hook = "camerahook";
    float colour[3] = {1.0f, 1.0f, 1.0f};
    float startHeight = 0.0f;
    float endHeight = 0.0f;
    float fanOffset = 0.0f;
    int32_t fade = 0;
    // Picture floaties.
    CQorString image;
    float size[2] = {0.0f, 0.0f};
    float anchor[2] = {0.0f, 0.0f};
    // Bar floaties.
    bool isBar = false;
    CFloatyBarParams bar;
};

// ---- Floaties

// One floaty: an id unique within its owner's group, an expiry on the floaty clock (all ones: never; 0:
// expired), the hook it sits on, the object it follows (by id, so an object that goes away leaves the
// floaty off screen rather than pointing at freed memory) and the panel it owns.
class CFloatyLabel
{
public:
    static constexpr uint64_t kNever = ~uint64_t(0);

    explicit CFloatyLabel(const CFloatyLabelRecord& record);
    // Lets its panel go (the GUI manager deletes it in its next closing pass).
    virtual ~CFloatyLabel();
    CFloatyLabel(const CFloatyLabel&) = delete;
    CFloatyLabel& operator=(const CFloatyLabel&) = delete;

    virtual bool IsAlive() const { return m_nExpiry != 0; }
    // The per-frame step at the floaty clock's time `now` (microseconds).
    virtual void Update(uint64_t now) = 0;
    // Makes the panel active or inactive.
    virtual void SetVisible(int32_t flag);
    // The panel's rectangle (the floaty's own when it has no panel).
    virtual CGuiRect GetRect() const;
    virtual void SetRect(const CGuiRect& rect);

    CPanelFloatyBase* GetPanel() const { return m_pPanel; }
    const CFloatyLabelRecord& GetRecord() const { return m_Record; }
    uint32_t GetOwnerId() const { return m_Record.objectId; }

    uint32_t m_nId = 0;
    uint64_t m_nExpiry = kNever;
    uint64_t m_nCreated = 0;

protected:
    // Takes the panel into the GUI manager (not modal, with its open sound) and owns it.
    void AttachPanel(CPanelFloatyBase* panel);
    // Places the panel with its centre at (x, y).
    void CentreAt(float x, float y);

    CFloatyLabelRecord m_Record;
    CPanelFloatyBase* m_pPanel = nullptr;
    CGuiRect m_Rect;
};

// The floaties of one owner, in the order added; stacking on unless the owner turns it off.
struct CFloatyGroup
{
    uint32_t m_nOwnerId = 0xFFFFFFFFu;
    int32_t m_bStacking = 1;
    std::vector<std::unique_ptr<CFloatyLabel>> m_aFloaties;
};

class CFloatyLabelList
{
public:
    // Adds a floaty made from the record under the id: nothing when the owner already shows that id or the
    // kind is not 1, 2 or 3. The floaty, or null.
    CFloatyLabel* Add(const CFloatyLabelRecord& record, const CFloatyParams& params);
    // Updates every floaty, drops the dead ones (an emptied group stays) and stacks each stacking group.
    void Update(uint64_t now);
    // Every floaty's panel follows the flag.
    void SetVisible(int32_t visible);
    // The first group of that owner (the first group of all for the invalid id), or null.
    CFloatyGroup* FindGroup(uint32_t ownerId);
    // Removes one floaty of that id from the first group of the owner (any owner for the invalid id) that
    // holds one; a group left empty goes. Whether one was removed.
    bool Remove(uint32_t id, uint32_t ownerId);
    int GetCount() const;
    std::vector<CFloatyLabelRecord> GetRecords(uint64_t now) const;
    CFloatyLabel* FindFloaty(uint32_t id);
    const std::vector<std::unique_ptr<CFloatyGroup>>& GetGroups() const { return m_aGroups; }

    int32_t m_bVisible = 1;

private:
    std::vector<std::unique_ptr<CFloatyGroup>> m_aGroups;
};

// Earlier floaties of a group keep their place; a later one whose box contains the top of an earlier one is
// moved up just above it.
void StackFloatyGroup(CFloatyGroup& group);

// ---- Where floaties are drawn: the world side, replaceable by tests

struct CFloatyWorld
{
    // The world point of an owner's hook; false when it cannot be placed (no such object, a creature
    // without a model). `inScene` tells whether the owner's model is in a scene (the wall test applies).
    bool (*hookPoint)(uint32_t ownerId, const char* hook, Vector& point, bool& inScene) = nullptr;
    // A bar's point: the owner's position raised by the offset, or its hook node's position.
    bool (*barPoint)(uint32_t ownerId, const char* hook, float offset, Vector& point) = nullptr;
    // The point in unit screen coordinates (x from the left, y from the top); false when it lies behind the
    // camera or, with `wallTest`, when something static stands between the camera and it.
    bool (*project)(const Vector& point, bool wallTest, float& x, float& y) = nullptr;
};
// Null members fall back to the campaign's objects and camera.
void SetFloatyWorld(const CFloatyWorld& world);

// The panel makers the in-game screens register: the text with an icon, the text with its shadow (and
// pictures), the health bar.
enum EFloatyPanelKind
{
    kFloatyPanelIconLabel,
    kFloatyPanelTwoLabel,
    kFloatyPanelHealth,
    kFloatyPanelKinds,
};
using FloatyPanelMaker = CPanelFloatyBase* (*)(CGuiManager* manager);
void SetFloatyPanelMaker(EFloatyPanelKind kind, FloatyPanelMaker maker);

// ---- For game logic

// Makes both lists anew (at start-up and at every teardown); with flag 1 only destroys them (shutdown).
void CreateFloatyLists(int32_t flag = 0);
// Per frame in the game update and the paused-frame update: advances the floaty clock by the game frame
// time (0 while paused, so floaties freeze) and updates both lists.
void UpdateFloaties(float frameTime);
// The floaty clock's time in microseconds.
uint64_t GetFloatyClock();

// A transient floaty; its id is the record's, or the next floaty id when that is 0. A kind other than 1 to
// 3, or an id its owner already shows, adds nothing. The id, or 0.
uint32_t AddFloaty(const CFloatyParams& params);
// The same in the managed list: a duration of 0 or less never ends and does not fade; the id is also
// written to the record's result id.
uint32_t AddManagedFloaty(CFloatyParams& params);
// A managed health bar; its id (-1 when nothing was added).
int32_t AddManagedFloaty(const CFloatyBarParams& params);
// A text record from a row of the floaty table; a row the table lacks (or no table) shows white for two
// seconds rather than forever.
void FloatyParamsFromRow(CFloatyTextParams& params, CGameObject* owner, int32_t row, const CQorString& text);
// A transient text floaty of a row, fading, over the object; and a managed one (its id).
void AddFloatyFromRow(int32_t floatyRow, uint32_t objectId, const CQorString& text);
int32_t AddManagedFloatyFromRow(uint32_t objectId, int32_t floatyRow, const CQorString& text);
// The same with the talk table's text for the owner's gender.
void AddFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef);
int32_t AddManagedFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef);
// A managed picture over the object; its id.
int32_t AddManagedFloatyImage(uint32_t objectId, const char* image, float width, float height, float anchorX,
                              float anchorY);
// Removes one managed floaty of that id from the owner (any owner for the invalid object id).
void RemoveManagedFloaty(uint32_t floatyId, uint32_t ownerId);
// The managed group of that owner (the first group for the invalid id), or null.
CFloatyGroup* FindManagedFloatyGroup(uint32_t ownerId);

// The image a managed floaty shows; "" for another kind or an id that is not there.
const char* GetManagedFloatyImage(uint32_t floatyId);
// The bar a managed floaty shows; null for another kind or an id that is not there.
const CFloatyBarParams* GetManagedFloatyBar(uint32_t floatyId);
int GetFloatyCount();
int GetManagedFloatyCount();
// The floaties of each list, group by group, oldest first.
std::vector<CFloatyLabelRecord> GetTransientFloaties();
std::vector<CFloatyLabelRecord> GetManagedFloaties();
CFloatyLabelList& GetTransientFloatyList();
CFloatyLabelList& GetManagedFloatyList();

// How long a floaty of a row the table lacks stays, in seconds.
constexpr float kFloatyLifetime = 2.0f;

// Floaties show only while no reason hides them: show clears the reason bits from the hide mask, hide
// (show 0) sets them; every floaty follows at once.
void ShowFloaties(int32_t show, uint32_t reasons);
uint32_t GetFloatyHideMask();
bool AreFloatiesVisible();

// Whether feedback floaties of an owner are shown for another object under the floating-text option: never
// with option 0 or for an owner that is not a creature; always when the player is one of the two; with
// option 3 when the player shares a combat area with the owner; with option 2 when the owner or the other
// is the player's active henchman.
bool IsFloatyShownForObject(uint32_t ownerId, uint32_t otherId);
