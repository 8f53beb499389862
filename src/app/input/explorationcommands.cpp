#include "app/input/explorationcommands.h"

#include "app/input/xbinput.h"
#include "combat/crusteffect.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"

namespace
{
constexpr int32_t kPressed = 1;
constexpr int32_t kHeld = 3;
constexpr int kStatusChiHeal = 5;
constexpr int32_t kCrustNoChi = 180;
constexpr int32_t kFloatyWarning = 14;
constexpr int32_t kTextNoChi = 113474;
constexpr int32_t kTauntAnimation = 218;
} // namespace

void HandleChiHealCommand(CPlayerCreature& player, int32_t state)
{
    if (state != kPressed && state != kHeld)
    {
        player.SetStatus(kStatusChiHeal, 0, -1, 2.0f);
        return;
    }
    const bool healthShort = player.GetHealth() < player.GetHealthBase();
    if (!healthShort)
        return;
    if (player.GetChi() >= 1.0f)
    {
        player.SetStatus(kStatusChiHeal, 1, -1, 2.0f);
        return;
    }
    // The crust marks the warning as shown: holding the button does not repeat it while the crust lasts.
    if (CCrustEffect::Find(player.GetObjectId(), kCrustNoChi) != nullptr)
        return;
    CCrustEffect::Create(kCrustNoChi, player.GetObjectId(), 3, -1, 1, 0, 1);
    AddFloatyStrRef(player.GetObjectId(), kFloatyWarning, kTextNoChi);
}

void HandleExplorationCommands(CPlayerCreature& player, const CInputControlTable& table)
{
    for (int32_t command = 0; command < kCommandCount; ++command)
    {
        const int32_t state = table.GetRecord(command).nValue;
        if (state == 0)
            continue;
        switch (command)
        {
        case kCommandChiHeal:
            HandleChiHealCommand(player, state);
            break;
        case kCommandTaunt:
            if (state == kPressed || state == kHeld)
                player.PlayAnimation(kTauntAnimation, 1.0f, 0, 0, 0);
            break;
        default:
            break;
        }
    }
}
