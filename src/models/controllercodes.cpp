/*
 * Keeps constant tables that tie a controller's numeric code and its name to the value it drives,
 * and looks them up by either key. Both public lookups hand a small match test to one shared
 * search, which goes through the entries common to all kinds and then the row picked for the
 * node's kind. The same number means different things in different rows, so a code can only be
 * read together with its node kind. Results point into these constant tables, so they stay valid
 * while the program runs and callers must not free them.
 */
#include "models/controllercodes.h"

#include <iterator>

#include "models/modelrecords.h"
#include "platform/crt/crt.h"

namespace
{
using F = ControllerField;

// Codes count bytes, so a value of n floats fills 4n of them: position at 8 with 3 floats ends at
// 20, where orientation starts, and its 4 floats end at 36, where scale starts. The last column is
// -1 wherever the entry doesn't index the emitter's parameter block.
const ControllerCode kEveryKind[] = {
    {8, "position", F::Position, 3, -1},
    {20, "orientation", F::Orientation, 4, -1},
    {36, "scale", F::Scale, 1, -1},
};

// Several of these numbers recur in other rows: 68 is a gob's accuracy multiplier, 92 a mesh's
// selfillumcolor, and 108 a mesh's alpha or an emitter's percentStart.
const ControllerCode kLight[] = {
    {68, "color", F::LightColor, 3, -1},
    {80, "radius", F::LightRadius, 1, -1},
    {88, "shadowradius", F::LightShadowRadius, 1, -1},
    {92, "shadowcolor", F::LightShadowColor, 3, -1},
    {108, "verticaldisplacement", F::LightVerticalDisplacement, 1, -1},
    {144, "multiplier", F::LightMultiplier, 1, -1},
    {164, "rimlightColor", F::LightRimLightColor, 3, -1},
};

const ControllerCode kMesh[] = {
    {92, "selfillumcolor", F::MeshSelfIllumColor, 3, -1},
    {108, "alpha", F::MeshAlpha, 1, -1},
    {116, "m_fTextureWCoord", F::MeshTextureWCoord, 1, -1},
};

const ControllerCode kGob[] = {
    {68, "m_fAccuracyMultiplier", F::GobAccuracyMultiplier, 1, -1},
    {72, "m_fGravityMultiplier", F::GobGravityMultiplier, 1, -1},
    {76, "m_fFrictionMultiplier", F::GobFrictionMultiplier, 1, -1},
};

// The emitter's codes run through its parameter block four bytes a float from 72 (alphaStart), in the
// block's stored order; detonate follows it.
const ControllerCode kEmitter[] = {
    {72, "alphaStart", F::EmitterParam, 1, kEmitAlphaStart},
    {76, "alphaMid", F::EmitterParam, 1, kEmitAlphaMid},
    {80, "alphaEnd", F::EmitterParam, 1, kEmitAlphaEnd},
    {84, "sizeStart", F::EmitterParam, 1, kEmitSizeStart},
    {88, "sizeMid", F::EmitterParam, 1, kEmitSizeMid},
    {92, "sizeEnd", F::EmitterParam, 1, kEmitSizeEnd},
    {96, "sizeStart_y", F::EmitterParam, 1, kEmitSizeStartY},
    {100, "sizeMid_y", F::EmitterParam, 1, kEmitSizeMidY},
    {104, "sizeEnd_y", F::EmitterParam, 1, kEmitSizeEndY},
    {108, "percentStart", F::EmitterParam, 1, kEmitPercentStart},
    {112, "percentMid", F::EmitterParam, 1, kEmitPercentMid},
    {116, "percentEnd", F::EmitterParam, 1, kEmitPercentEnd},
    {120, "colorStart", F::EmitterParam, 3, kEmitColorStart},
    {132, "colorEnd", F::EmitterParam, 3, kEmitColorEnd},
    {144, "colorMid", F::EmitterParam, 3, kEmitColorMid},
    {156, "frameStart", F::EmitterParam, 1, kEmitFrameStart},
    {160, "frameEnd", F::EmitterParam, 1, kEmitFrameEnd},
    {164, "birthrate", F::EmitterParam, 1, kEmitBirthrate},
    {168, "bounce_co", F::EmitterParam, 1, kEmitBounceCo},
    {172, "combinetime", F::EmitterParam, 1, kEmitCombineTime},
    {176, "drag", F::EmitterParam, 1, kEmitDrag},
    {180, "fps", F::EmitterParam, 1, kEmitFps},
    {184, "mass", F::EmitterParam, 1, kEmitMass},
    {188, "grav", F::EmitterParam, 1, kEmitGrav},
    {192, "lifeExp", F::EmitterParam, 1, kEmitLifeExp},
    {196, "p2p_bezier2", F::EmitterParam, 1, kEmitP2PBezier2},
    {200, "p2p_bezier3", F::EmitterParam, 1, kEmitP2PBezier3},
    {204, "particleRot", F::EmitterParam, 1, kEmitParticleRot},
    {208, "randvel", F::EmitterParam, 1, kEmitRandVel},
    {212, "spread", F::EmitterParam, 1, kEmitSpread},
    {216, "threshold", F::EmitterParam, 1, kEmitThreshold},
    {220, "velocity", F::EmitterParam, 1, kEmitVelocity},
    {224, "xsize", F::EmitterParam, 1, kEmitXSize},
    {228, "ysize", F::EmitterParam, 1, kEmitYSize},
    {232, "blurlength", F::EmitterParam, 1, kEmitBlurLength},
    {236, "lightningDelay", F::EmitterParam, 1, kEmitLightningDelay},
    {240, "lightningRadius", F::EmitterParam, 1, kEmitLightningRadius},
    {244, "lightningScale", F::EmitterParam, 1, kEmitLightningScale},
    {248, "lightningSubDiv", F::EmitterParam, 1, kEmitLightningSubDiv},
    {252, "lightningZigzag", F::EmitterParam, 1, kEmitLightningZigzag},
    {256, "m_fRandomBirthRate", F::EmitterParam, 1, kEmitRandomBirthRate},
    {260, "targetsize", F::EmitterParam, 1, kEmitTargetSize},
    {264, "numcontrolpts", F::EmitterParam, 1, kEmitNumControlPts},
    {268, "controlptradius", F::EmitterParam, 1, kEmitControlPtRadius},
    {272, "controlptdelay", F::EmitterParam, 1, kEmitControlPtDelay},
    {276, "tangentspread", F::EmitterParam, 1, kEmitTangentSpread},
    {280, "tangentlength", F::EmitterParam, 1, kEmitTangentLength},
    {284, "detonate", F::EmitterDetonate, 1, -1},
};

// A half-open range over one of the tables, with end one past the last entry. It lets tables of
// different lengths be returned as one type.
struct CodeRow
{
    const ControllerCode* begin;
    const ControllerCode* end;
};

// The codes a kind adds to the three every kind takes.
CodeRow KindRow(uint32_t nodeKind)
{
    // The kind is compared as a whole value, not tested bit by bit, so a value that matches no
    // case exactly gets only the shared codes.
    switch (nodeKind)
    {
    case kNodeLight:
        return {std::begin(kLight), std::end(kLight)};
    case kNodeMesh:
    case kNodeSkin:
    case kNodeAabb:
    case kNodeWeaponTrail:
    case kNodeCloth:
        return {std::begin(kMesh), std::end(kMesh)};
    case kNodeGob:
        return {std::begin(kGob), std::end(kGob)};
    case kNodeEmitter:
        return {std::begin(kEmitter), std::end(kEmitter)};
    default:
        // Two equal pointers make an empty range, so the loop in Find runs zero times and needs no
        // null check.
        return {nullptr, nullptr};
    }
}

// Returns the first entry that match accepts. A template parameter lets each caller pass its own
// capturing lambda.
template <class Match> const ControllerCode* Find(uint32_t nodeKind, Match match)
{
    // The shared entries come first, so a kind's row can't override them: an entry added there
    // with code 8, 20 or 36 would never be found by code.
    for (const ControllerCode& entry : kEveryKind)
    {
        if (match(entry))
            return &entry;
    }
    const CodeRow row = KindRow(nodeKind);
    for (const ControllerCode* entry = row.begin; entry != row.end; ++entry)
    {
        if (match(*entry))
            return entry;
    }
    return nullptr;
}
} // namespace

const ControllerCode* FindControllerCode(uint32_t nodeKind, int32_t code)
{
    // Only the start of a value matches. For an emitter, 120 finds colorStart, but 124, its second
    // float, finds nothing and gives null.
    return Find(nodeKind, [code](const ControllerCode& entry) { return entry.m_nCode == code; });
}

const ControllerCode* FindControllerByName(uint32_t nodeKind, const char* name)
{
    // The comparison below needs a real string, so a null name counts as not found.
    if (!name)
        return nullptr;
    return Find(nodeKind,
                [name](const ControllerCode& entry) { return crt::stricmp(entry.m_pszName, name) == 0; });
}
