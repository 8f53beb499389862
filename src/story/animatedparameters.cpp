#include "story/animatedparameters.h"

#include "base/qordebug.h"
#include "objects/gameobjectservices.h"
#include "scene/scene.h"
#include "scene/verdaninterface.h"
#include "scene/windfield.h"
#include "world/area.h"

namespace
{

IScene* ActiveAreaScene()
{
    CArea* area = GameObjectServices::GetActiveArea();
    return area != nullptr ? area->GetProviderScene() : nullptr;
}

// Component `index` (0-3) of one of the scene's four-value ocean wave settings.
float WaveComponent(const IScene& scene, void (IScene::*getter)(float*, float*, float*, float*) const,
                    int32_t index)
{
    float values[4] = {};
    (scene.*getter)(&values[0], &values[1], &values[2], &values[3]);
    return values[index];
}

} // namespace

float GetAnimatedFloatParameter(int32_t identifier)
{
    if (identifier < kAnimatedFloatFirst || identifier > kAnimatedFloatLast)
    {
        QOR_WARNING("Possible invalid Float Identifier in CAnimateFloat!");
        return 0.0f;
    }
    if (identifier == 0)
        return GetFocusTrailStrength();
    if (identifier == 25)
    {
        float bloom[4] = {};
        GetBloomParams(&bloom[0], &bloom[1], &bloom[2], &bloom[3]);
        return bloom[3];
    }
    const IScene* scene = ActiveAreaScene();
    if (scene == nullptr)
        return 0.0f;
    switch (identifier)
    {
    case 1:
    case 2:
    {
        float start = 0.0f;
        float end = 0.0f;
        scene->GetFogRange(&start, &end);
        return identifier == 1 ? start : end;
    }
    case 3:
        return scene->GetOceanFresnel();
    case 4:
        return scene->GetOceanHeight();
    default:
        break;
    }
    // Five settings of four waves each, from identifier 5 on.
    static constexpr void (IScene::*kWaveGetters[5])(float*, float*, float*, float*)
        const = {&IScene::GetOceanWaveHeight, &IScene::GetOceanWaveOffset, &IScene::GetOceanWaveFreq,
                 &IScene::GetOceanWaveDirX, &IScene::GetOceanWaveDirY};
    const int32_t wave = identifier - 5;
    return WaveComponent(*scene, kWaveGetters[wave / 4], wave % 4);
}

Vector GetAnimatedVectorParameter(int32_t identifier)
{
    switch (identifier)
    {
    case 100:
    {
        const IScene* scene = ActiveAreaScene();
        return scene != nullptr ? scene->GetFogColour() : Vector();
    }
    case 101:
    {
        const IScene* scene = ActiveAreaScene();
        float nearDistance = 0.0f;
        float farDistance = 0.0f;
        if (scene != nullptr)
            scene->GetOceanClip(&nearDistance, &farDistance);
        return Vector{nearDistance, farDistance, 0.0f};
    }
    case 102:
    {
        float bloom[4] = {};
        GetBloomParams(&bloom[0], &bloom[1], &bloom[2], &bloom[3]);
        return Vector{bloom[0], bloom[1], bloom[2]};
    }
    case 103:
        return GetWindVector();
    case 104:
        return GetWindGustParams();
    default:
        QOR_WARNING("Possible invalid Float Identifier in CAnimateVector!");
        return Vector();
    }
}
