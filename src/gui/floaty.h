// The floating labels: short texts over game objects, in two lists (transient labels that finish by
// themselves, and managed labels that their owner removes).
//
// The lists hold label records (owner, id, text or string reference, colour, heights, life) and the
// per-frame step ages them and drops transient labels after their life; drawing them over their objects
// joins them with the GUI framework.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <string>
#include <vector>

class CGameObject;

// The parameter record of a floaty, filled by the caller and copied by the list.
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

// A bar label over an object (a target's health bar): its two sizes, a label and the value of a full bar.
struct CFloatyBarParams
{
    uint32_t m_nOwnerId = 0xFFFFFFFFu;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    std::string m_sLabel;
    float m_fMaximum = 0.0f;
};

// One floaty as the lists keep it.
struct CFloatyLabelRecord
{
    uint32_t objectId = 0;
    int32_t row = -1;
    int32_t strRef = -1;
    // Seconds shown so far, and the life; a life below 0 never ends.
    float age = 0.0f;
    float lifetime = 0.0f;
    // Managed labels, and labels made from a record: the id they are found by.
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
    // Image labels only: the image resource, its size and anchor.
    CQorString image;
    float size[2] = {0.0f, 0.0f};
    float anchor[2] = {0.0f, 0.0f};
    // Bar labels only.
    bool isBar = false;
    CFloatyBarParams bar;
};

// Empties both lists (at start-up and after every teardown).
void CreateFloatyLists();
// Per frame while the game runs: ages every label and deletes the finished ones.
void UpdateFloaties(float frameTime);
// A transient label of the floaty table's row with a talk-table text over the object.
void AddFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef);
// The same with a text made by the caller (a talk-table text with its tokens filled in): the row's look, the
// given text.
void AddFloatyFromRow(int32_t floatyRow, uint32_t objectId, const CQorString& text);
int GetFloatyCount();
// A managed label (one that stays until removed) over the object; its id, which the caller keeps.
int32_t AddManagedFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef);
// Removes the managed labels with that id: only the owner's, or any owner's for the invalid object id.
void RemoveManagedFloaty(uint32_t floatyId, uint32_t ownerId);
int GetManagedFloatyCount();
// A managed image label (an image resource of that size in pixels, anchored at that point of itself) over the
// object; its id.
int32_t AddManagedFloatyImage(uint32_t objectId, const char* image, float width, float height, float anchorX,
                              float anchorY);
// The image a managed label shows; "" for a text label or an id that is not there.
const char* GetManagedFloatyImage(uint32_t floatyId);
// A managed bar label; its id, which the caller keeps.
int32_t AddManagedFloaty(const CFloatyBarParams& params);
// The bar a managed label shows; null for another label or an id that is not there.
const CFloatyBarParams* GetManagedFloatyBar(uint32_t floatyId);
// How long a transient label of AddFloatyStrRef stays, in seconds.
constexpr float kFloatyLifetime = 2.0f;

// A transient floaty from a record (kinds 1 to 3; any other adds nothing); its id is the record's, or the
// next floaty id when that is 0. A floaty whose id its owner already shows is not added. The id, or 0.
uint32_t AddFloaty(const CFloatyParams& params);
// The same in the managed list: a duration of 0 or less never ends and the fade is off; the id is also
// written to the record's result id.
uint32_t AddManagedFloaty(CFloatyParams& params);
// The labels of each list, oldest first.
const std::vector<CFloatyLabelRecord>& GetTransientFloaties();
const std::vector<CFloatyLabelRecord>& GetManagedFloaties();

// Floaties show only while no reason hides them: show clears the reason bits from the hide mask, hide
// (show 0) sets them.
void ShowFloaties(int32_t show, uint32_t reasons);
uint32_t GetFloatyHideMask();
bool AreFloatiesVisible();

// Whether feedback floaties of an owner are shown for another object under the floating-text option: never
// with option 0 or for an owner that is not a creature; always when the player is one of the two; with
// option 3 when the player shares a combat area with the owner; with option 2 when the owner or the other
// is the player's active henchman.
bool IsFloatyShownForObject(uint32_t ownerId, uint32_t otherId);
