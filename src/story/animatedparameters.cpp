/*
 * Reads and writes values of the active area's scene and of the engine by number, so that a caller
 * can animate, store or restore a value without knowing where it lives. Each call looks up the
 * active scene again and keeps nothing between calls, so a change of area takes effect at once.
 * Float identifiers 0 and 25 and vector identifiers 102 to 104 go to free functions and skip that
 * lookup. Where several values share one setting, a write first reads the whole group, replaces
 * its own part and writes the group back, so the neighbours keep their values.
 */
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
    // No active area and an area without a scene both come out as null, so callers need a single
    // check.
    CArea* area = GameObjectServices::GetActiveArea();
    return area != nullptr ? area->GetProviderScene() : nullptr;
}

// Component `index` (0-3) of one of the scene's four-value ocean wave settings.
float WaveComponent(const IScene& scene, void (IScene::*getter)(float*, float*, float*, float*) const,
                    int32_t index)
{
    // The getter fills all four values at once; `index` is not checked here, and the caller's `%
    // 4` keeps it within 0-3.
    float values[4] = {};
    (scene.*getter)(&values[0], &values[1], &values[2], &values[3]);
    return values[index];
}

} // namespace

float GetAnimatedFloatParameter(int32_t identifier)
{
    // This test must come first, because the wave table below is indexed without a check of its
    // own: 24 gives (24 - 5) / 4 = 4, the last row, while 26 would give row 5.
    if (identifier < kAnimatedFloatFirst || identifier > kAnimatedFloatLast)
    {
        QOR_WARNING("Possible invalid Float Identifier in CAnimateFloat!");
        return 0.0f;
    }
    if (identifier == 0)
        return GetFocusTrailStrength();
    // Identifier 25 has to leave before the wave arithmetic, where (25 - 5) / 4 = 5 would lie past
    // the five rows.
    if (identifier == 25)
    {
        float bloom[4] = {};
        GetBloomParams(&bloom[0], &bloom[1], &bloom[2], &bloom[3]);
        return bloom[3];
    }
    const IScene* scene = ActiveAreaScene();
    // A missing scene is a normal state, so it gives 0 without a warning.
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
    // Identifier 14 gives wave 9, so row 9 / 4 = 2 (the frequencies) and component 9 % 4 = 1 (the
    // second wave).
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
        // These zeros are the answer when there is no scene.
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
    {
        // Read in degrees, the unit the setter takes, so that a glide starts where the wind is and a cached
        // value is put back as it was. Without a scene the (-1, -1, -1) answer stays as it is.
        const Vector radians = GetWindGustParams();
        // A z other than 0 marks the answer given without a scene, which must not be scaled as if
        // it held angles.
        if (radians.z != 0.0f)
            return radians;
        // Converts radians to degrees: 0.5 becomes about 28.65.
        return Vector{radians.x * 57.29578f, radians.y * 57.29578f, 0.0f};
    }
    default:
        QOR_WARNING("Possible invalid Float Identifier in CAnimateVector!");
        return Vector();
    }
}

void SetAnimatedFloatParameter(int32_t identifier, float value)
{
    if (identifier < kAnimatedFloatFirst || identifier > kAnimatedFloatLast)
    {
        QOR_WARNING("Possible invalid Float Identifier in CAnimateFloat!");
        return;
    }
    if (identifier == 0)
    {
        SetFocusTrailStrength(value);
        return;
    }
    if (identifier == 25)
    {
        float bloom[4] = {};
        // The first three bloom values belong to vector identifier 102 and are passed back
        // unchanged.
        GetBloomParams(&bloom[0], &bloom[1], &bloom[2], &bloom[3]);
        SetBloomParams(bloom[0], bloom[1], bloom[2], value);
        return;
    }
    IScene* scene = ActiveAreaScene();
    if (scene == nullptr)
        return;
    switch (identifier)
    {
    case 1:
    case 2:
    {
        float start = 0.0f;
        float end = 0.0f;
        scene->GetFogRange(&start, &end);
        // Only the end that was named changes: identifier 1 writes (value, end), identifier 2
        // writes (start, value).
        scene->SetFogRange(identifier == 1 ? value : start, identifier == 2 ? value : end);
        return;
    }
    case 3:
        scene->SetOceanFresnel(value);
        return;
    case 4:
        scene->SetOceanHeight(value);
        return;
    default:
        break;
    }
    using Getter = void (IScene::*)(float*, float*, float*, float*) const;
    using Setter = void (IScene::*)(float, float, float, float);
    // Both tables must keep the same row order, and the order of the table in
    // GetAnimatedFloatParameter, or a value would be read from one setting and written to another.
    static constexpr Getter kGetters[5] = {&IScene::GetOceanWaveHeight, &IScene::GetOceanWaveOffset,
                                           &IScene::GetOceanWaveFreq, &IScene::GetOceanWaveDirX,
                                           &IScene::GetOceanWaveDirY};
    static constexpr Setter kSetters[5] = {&IScene::SetOceanWaveHeight, &IScene::SetOceanWaveOffset,
                                           &IScene::SetOceanWaveFreq, &IScene::SetOceanWaveDirX,
                                           &IScene::SetOceanWaveDirY};
    const int32_t wave = identifier - 5;
    float values[4] = {};
    (scene->*kGetters[wave / 4])(&values[0], &values[1], &values[2], &values[3]);
    // For identifier 22, wave is 17: row 4 (the Y directions) is read, values[1] is replaced and
    // all four go back.
    values[wave % 4] = value;
    (scene->*kSetters[wave / 4])(values[0], values[1], values[2], values[3]);
}

void SetAnimatedVectorParameter(int32_t identifier, const Vector& value)
{
    switch (identifier)
    {
    case 100:
        // Without a scene the write is dropped silently, and nothing is kept for a scene that
        // comes later.
        if (IScene* scene = ActiveAreaScene())
            scene->SetFogColour(value);
        return;
    case 101:
        // The third value is ignored, matching the 0 that the read gives.
        if (IScene* scene = ActiveAreaScene())
            scene->SetOceanClip(value.x, value.y);
        return;
    case 102:
    {
        float bloom[4] = {};
        // Read only for the fourth value, which float identifier 25 controls and which must
        // survive this write.
        GetBloomParams(&bloom[0], &bloom[1], &bloom[2], &bloom[3]);
        SetBloomParams(value.x, value.y, value.z, bloom[3]);
        return;
    }
    case 103:
        SetWindVector(value.x, value.y, value.z);
        return;
    case 104:
        // Read as the gust values, written as the direction angles.
        SetWindAngles(value.x, value.y);
        return;
    default:
        QOR_WARNING("Possible invalid Float Identifier in CAnimateVector!");
        return;
    }
}
