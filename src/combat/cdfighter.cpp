/*
 * Turns a skeleton kind into an ordered list of collision volume names and builds the fighter's
 * tree from it. The constructor stores the list from GetPartNames, then calls the inherited Build,
 * which looks each name up in the body model. The order of the names fixes the part indexes, and
 * with them the mask bits, so moving a name changes what a mask selects.
 */
#include "combat/cdfighter.h"

#include "base/qordebug.h"

#include <iterator>

namespace
{
// Skeleton 0 (people); the others vary it.
const char* const kHuman[] = {"BLArmUppeL01_Collision", "UlnaL01_Collision", "BLArmUppeR01_Collision",
                              "UlnaR01_Collision",      "LegUppeL_Collision", "LegLoweL_Collision",
                              "LegUppeR_Collision",     "LegLoweR_Collision", "SpinBone1_Collision",
                              "SpinBone2_Collision",    "HeadBone_Collision"};
const char* const kGolem[] = {"ArmUppeL_Collision",  "ArmLoweL_Collision",  "ArmUppeR_Collision", "ArmLoweR_Collision",
                              "LegUppeL_Collision",  "LegLoweL_Collision",  "LegUppeR_Collision", "LegLoweR_Collision",
                              "SpinBone0_Collision", "SpinBone1_Collision", "HeadBone_Collision", "HandL_Collision",
                              "HandR_Collision"};
const char* const kBull[] = {"BLArmUppeL01_Collision", "UlnaL01_Collision",   "BLArmUppeR01_Collision",
                             "UlnaR01_Collision",      "LegUppeL_Collision",  "FootBallL_Collision",
                             "LegUppeR_Collision",     "FootBallR_Collision", "SpinBone0_Collision",
                             "SpinBone2_Collision",    "HeadBone_Collision"};
const char* const kDweller[] = {"BLArmUppeL01_Collision", "UlnaL01_Collision",   "BLArmUppeR01_Collision",
                                "UlnaR01_Collision",      "SpinBone0_Collision", "SpinBone1_Collision",
                                "SpinBone2_Collision",    "SpinBone3_Collision", "NeckBone0_Collision",
                                "HeadBone_Collision"};
} // namespace

// Starts from one of four tables and patches the copy. Replacements keep their index and additions
// go at the end, so the untouched names keep their bits among the kinds that share a table.
std::vector<const char*> CCdFighter::GetPartNames(int32_t skeleton)
{
    std::vector<const char*> names;
    switch (skeleton)
    {
    case 0:
    case 2:
    case 3:
    case 4:
        names.assign(std::begin(kHuman), std::end(kHuman));
        // Kind 2 swaps the volumes at 8 and 9, kind 3 adds bits 11 to 13 (fourteen parts, the most
        // of any kind), and kind 4 adds bit 11.
        if (skeleton == 2)
        {
            names[8] = "SpinBone0_Collision";
            names[9] = "SpinBone3_Collision";
        }
        else if (skeleton == 3)
            names.insert(names.end(), {"Tong1_Collision", "Tong2_Collision", "Tong3_Collision"});
        else if (skeleton == 4)
            names.push_back("FaceTrun0_Collision");
        break;
    case 1:
        names.assign(std::begin(kGolem), std::end(kGolem));
        break;
    case 5:
    case 6:
    case 7:
        names.assign(std::begin(kBull), std::end(kBull));
        if (skeleton != 5)
            names[9] = "SpinBone3_Collision";
        if (skeleton == 7)
            names.insert(names.end(), {"LegLoweL_Collision", "LegLoweR_Collision"});
        break;
    case 8:
        names.assign(std::begin(kDweller), std::end(kDweller));
        break;
    default:
        break;
    }
    return names;
}

CCdFighter::CCdFighter(CAnimBase* pAnimBase, int32_t skeleton) : m_nSkeleton(skeleton)
{
    m_aPartNames = GetPartNames(skeleton);
    // Build would report success for an empty list, with no parts, so an unknown kind is caught
    // before it.
    if (m_aPartNames.empty())
    {
        QOR_WARNING("CCdFighter::CCdFighter(): Unrecognized skeleton type");
        return;
    }
    Build(pAnimBase);
}
