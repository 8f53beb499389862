// The markers over a creature that tell the player it can be talked to: the plot-giver crust, the selection
// image while it is highlighted (one look within the player's reach, another out of it), and the
// travel-giver crust. Refreshed once a frame from the update.
#include "creatures/creature.h"

#include "combat/crusteffect.h"
#include "gui/floaty.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"

namespace
{
constexpr int32_t kPlotGiverCrustRow = 124;
constexpr int32_t kTravelGiverCrustRow = 179;
// Marker words: bit 1 the plot-giver crust, bits 0 and 2 the selection image (1 out of reach, 5 in reach).
constexpr int32_t kMarkerNone = 0;
constexpr int32_t kMarkerSelect = 1;
constexpr int32_t kMarkerPlotGiver = 2;
constexpr int32_t kMarkerSelectInReach = 5;
// The selection images and their state numbers.
constexpr const char* kMarkerImages[3] = {"ui_select_a", "ui_select_a1", "ui_select_ad"};
constexpr float kMarkerImageSize = 32.0f;
constexpr float kMarkerImageAnchor = 0.5f;
// Crust arguments of a giver crust: it stays until it is ended.
constexpr int32_t kGiverCrustArgs[5] = {0, -2, 1, 0, 1};

CCrustEffect* StartGiverCrust(int32_t row, uint32_t owner)
{
    return CCrustEffect::Create(row, owner, kGiverCrustArgs[0], kGiverCrustArgs[1], kGiverCrustArgs[2],
                                kGiverCrustArgs[3], kGiverCrustArgs[4]);
}

// The selection image a wanted marker word shows: its state, -1 for none.
int32_t ImageStateOf(int32_t wanted)
{
    switch (wanted)
    {
    case 1:
        return 0;
    case 5:
        return 2;
    case 3:
    case 7:
        return 1;
    default:
        return -1;
    }
}
} // namespace

void CCreature::UpdateInteractionMarkers()
{
    // A crust the registry has ended and deleted is no longer shown.
    if (!CCrustEffect::IsLive(m_pPlotGiverCrust))
        m_pPlotGiverCrust = nullptr;
    if (!CCrustEffect::IsLive(m_pTravelGiverCrust))
        m_pTravelGiverCrust = nullptr;
    const bool cutscene = GameObjectServices::InCutscene();
    const uint32_t self = GetObjectId();

    int32_t wanted = m_bPlotGiver != 0 && m_bInCombat == 0 && !cutscene ? kMarkerPlotGiver : kMarkerNone;
    if (m_bHighlighted != 0)
    {
        const ICampaign* pCampaign = GameObjectServices::GetCampaign();
        CPlayerCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
        wanted |= pPlayer != nullptr && pPlayer->IsInReachOf(self, 0.0f, 0, 0.0f) ? kMarkerSelectInReach
                                                                                   : kMarkerSelect;
    }

    int32_t shown = kMarkerNone;
    if (m_pPlotGiverCrust != nullptr)
        shown = kMarkerPlotGiver;
    else if (m_nMarkerState == 0)
        shown = kMarkerSelect;
    else if (m_nMarkerState == 1)
        shown = 3;
    else if (m_nMarkerState == 2)
        shown = kMarkerSelectInReach;
    // Plot giver and highlight together (in reach: 7) show the same image as out of reach (3): nothing to
    // change, so the image is not made anew every frame.
    if (wanted == 7 && shown == 3)
        shown = 7;

    if (wanted != shown)
    {
        CCrustEffect::End(m_pPlotGiverCrust);
        m_pPlotGiverCrust = nullptr;
        if (m_nMarkerFloatyId != -1)
            RemoveManagedFloaty(uint32_t(m_nMarkerFloatyId), self);
        m_nMarkerFloatyId = -1;
        m_nMarkerState = -1;
        const int32_t state = ImageStateOf(wanted);
        if (state >= 0)
        {
            m_nMarkerFloatyId = AddManagedFloatyImage(self, kMarkerImages[state], kMarkerImageSize, kMarkerImageSize,
                                                      kMarkerImageAnchor, kMarkerImageAnchor);
            m_nMarkerState = state;
        }
        else if (wanted == kMarkerPlotGiver)
        {
            m_pPlotGiverCrust = StartGiverCrust(kPlotGiverCrustRow, self);
        }
    }

    if (m_bTravelGiver != 0 && !cutscene)
    {
        if (m_pTravelGiverCrust == nullptr)
            m_pTravelGiverCrust = StartGiverCrust(kTravelGiverCrustRow, self);
    }
    else if (m_pTravelGiverCrust != nullptr)
    {
        CCrustEffect::End(m_pTravelGiverCrust);
        m_pTravelGiverCrust = nullptr;
    }
}
