// Gob-side switches of the moving parts: the animation blend that scales every playing animation's
// positions, and showing or hiding the weapon trails.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/animinstance.h"

void Gob::SetAnimationBlend(float value)
{
    m_fAnimationScaleOverride = value;
    for (AnimationInstance* instance : m_aInstances)
    {
        if (!instance)
            continue;
        if (value >= 1e-6f)
        {
            instance->positionScale = value;
            continue;
        }
        Model* addModel = nullptr;
        const Animation* animation =
            instance->animation ? FindAnimation(instance->animation->m_szName, &addModel) : nullptr;
        instance->positionScale = GetAnimationScale(m_pModel, animation, addModel);
    }
}

void Gob::ShowWeaponTrails(Gob* gob, bool show)
{
    if (!gob)
        return;
    for (WeaponTrailPart* trail : gob->m_apTrailParts)
        trail->m_fScale = show ? 1.0f : 0.0f;
}
