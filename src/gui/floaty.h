// The floating labels: short texts over game objects, in two lists (transient labels that finish by
// themselves, and managed labels that their owner removes).
//
// So far the lists hold label records (object, floaty row, string reference, time shown) and the per-frame
// step ages them and drops transient labels after their time; drawing them over their objects joins them
// with the GUI framework and the floaty table.
#pragma once

#include <cstdint>
#include <string>

// Empties both lists (at start-up and after every teardown).
void CreateFloatyLists();
// Per frame while the game runs: ages every label and deletes the finished ones.
void UpdateFloaties(float frameTime);
// A transient label of the floaty table's row with a talk-table text over the object.
void AddFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef);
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
// A bar label over an object (a target's health bar): its two sizes, a label and the value of a full bar.
struct CFloatyBarParams
{
    uint32_t m_nOwnerId = 0xFFFFFFFFu;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    std::string m_sLabel;
    float m_fMaximum = 0.0f;
};
// A managed bar label; its id, which the caller keeps.
int32_t AddManagedFloaty(const CFloatyBarParams& params);
// The bar a managed label shows; null for another label or an id that is not there.
const CFloatyBarParams* GetManagedFloatyBar(uint32_t floatyId);
// How long a transient label stays, in seconds.
constexpr float kFloatyLifetime = 2.0f;
