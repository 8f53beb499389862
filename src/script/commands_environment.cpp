// The scene's environment: fog, ocean, bloom, focus trails, wind and the screen tint, set at once or gliding.
//
// The setters and getters act on the active area's scene and on the renderer's post effects. Between areas
// and on the menus there is no scene to act on: the setters then do nothing and the getters answer their
// type's default (0.0, the zero vector), so a script run at such a time does no harm. The wind commands have
// their own answer without a scene, (-1, -1, -1), which scripts compare against.
#include "script/commands.h"

#include "base/qordebug.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "render/material.h"
#include "scene/scene.h"
#include "scene/sceneenvironment.h"
#include "scene/verdaninterface.h"
#include "scene/windfield.h"
#include "story/animatedparameters.h"
#include "story/engineanimation.h"
#include "story/interpolator.h"
#include "creatures/playercreature.h"
#include "script/virtualmachinecommands.h"
#include "world/area.h"
#include "world/room.h"

#include <cstring>
#include <iterator>

namespace envcmd
{

enum : int32_t
{
    CMD_SET_DEPTH_OF_FIELD_LEVEL = 290,
    CMD_START_SCREEN_FADE = 736,
    CMD_BEGIN_FOCUS_TRAILS = 922,
    CMD_END_FOCUS_TRAILS = 923,
    CMD_SET_SCREEN_TINT_B = 1000,
    CMD_TOGGLE_DISTORTION = 1024,
    CMD_SET_FOCUS_SCREEN_EFFECT = 1026,
    CMD_GET_FOCUS_TRAIL_BLEND = 800,
    CMD_GET_FOG_COLOUR = 801,
    CMD_GET_FOG_NEAR = 802,
    CMD_GET_FOG_FAR = 803,
    CMD_GET_OCEAN_FRESNEL = 806,
    CMD_GET_OCEAN_HEIGHT = 807,
    CMD_GET_OCEAN_CLIP = 808,
    CMD_GET_OCEAN_WAVE_HEIGHT = 809,
    CMD_GET_OCEAN_WAVE_OFFSETS = 810,
    CMD_GET_OCEAN_WAVE_FREQS = 811,
    CMD_GET_OCEAN_WAVE_DIR_X = 812,
    CMD_GET_OCEAN_WAVE_DIR_Y = 813,
    CMD_GET_BLOOM_VECTOR = 814,
    CMD_GET_BLOOM_FACTOR = 815,
    CMD_GET_WIND = 817,
    CMD_GET_WIND_VARIATION = 818,
    CMD_SET_FOCUS_TRAIL_BLEND = 819,
    CMD_SET_FOG_COLOUR = 820,
    CMD_SET_FOG_NEAR = 821,
    CMD_SET_FOG_FAR = 822,
    CMD_SET_OCEAN_FRESNEL = 825,
    CMD_SET_OCEAN_HEIGHT = 826,
    CMD_SET_OCEAN_CLIP = 827,
    CMD_SET_OCEAN_WAVE_HEIGHT = 828,
    CMD_SET_OCEAN_WAVE_OFFSET = 829,
    CMD_SET_OCEAN_WAVE_FREQ = 830,
    CMD_SET_OCEAN_WAVE_DIR_X = 831,
    CMD_SET_OCEAN_WAVE_DIR_Y = 832,
    CMD_SET_BLOOM_VECTOR = 833,
    CMD_SET_BLOOM_FACTOR = 834,
    CMD_SET_SCREEN_FADE_COLOUR = 835,
    CMD_SET_WIND = 836,
    CMD_SET_WIND_VARIATION = 837,
    CMD_ANIMATE_FOCUS_TRAIL_BLEND = 838,
    CMD_ANIMATE_FOG_COLOUR = 839,
    CMD_ANIMATE_FOG_NEAR = 840,
    CMD_ANIMATE_FOG_FAR = 841,
    CMD_ANIMATE_OCEAN_FRESNEL = 844,
    CMD_ANIMATE_OCEAN_HEIGHT = 845,
    CMD_ANIMATE_OCEAN_CLIP = 846,
    CMD_ANIMATE_OCEAN_WAVE_HEIGHTS = 847,
    CMD_ANIMATE_OCEAN_WAVE_OFFSETS = 848,
    CMD_ANIMATE_OCEAN_WAVE_FREQS = 849,
    CMD_ANIMATE_OCEAN_WAVE_DIR_X = 850,
    CMD_ANIMATE_OCEAN_WAVE_DIR_Y = 851,
    CMD_ANIMATE_BLOOM = 852,
    CMD_FADE_SCREEN_TINT = 853,
    CMD_ANIMATE_WIND = 854,
    CMD_ANIMATE_WIND_VARIATION = 855,
    CMD_ANIMATE_ENVIRONMENT_TO_ROOM = 856,
    CMD_SET_SCENE_TEXTURE = 999,
    CMD_SET_OCEAN_OVERRIDE = 1002,
};

// The value animation identifiers of the settings (story/animatedparameters.h).
enum : int32_t
{
    ANIM_FOCUS_TRAIL = 0,
    ANIM_FOG_NEAR = 1,
    ANIM_FOG_FAR = 2,
    ANIM_OCEAN_FRESNEL = 3,
    ANIM_OCEAN_HEIGHT = 4,
    ANIM_WAVE_HEIGHT = 5,
    ANIM_WAVE_OFFSET = 9,
    ANIM_WAVE_FREQ = 13,
    ANIM_WAVE_DIR_X = 17,
    ANIM_WAVE_DIR_Y = 21,
    ANIM_BLOOM_FACTOR = 25,
    ANIM_FOG_COLOUR = 100,
    ANIM_OCEAN_CLIP = 101,
    ANIM_BLOOM_VECTOR = 102,
    ANIM_WIND = 103,
    ANIM_WIND_VARIATION = 104,
};

constexpr float kDegreesToRadians = 0.0174532924f;

// The active area, when there is one; the settings of this theme exist only while one is loaded.
CArea* EnvironmentArea()
{
    return GameObjectServices::GetActiveArea();
}

// The active area's scene, or null.
IScene* EnvironmentScene()
{
    CArea* pArea = EnvironmentArea();
    return pArea != nullptr ? pArea->GetProviderScene() : nullptr;
}

int32_t PushFloatResult(CVirtualMachine& vm, float value)
{
    return vm.PushFloat(value) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

int32_t PushVectorResult(CVirtualMachine& vm, const Vector& value)
{
    return vm.PushVector(value) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// ---- The ocean's waves: one property of the four waves, read and written as four values

struct WaveProperty
{
    int32_t getter;
    int32_t setter;
    const char* getterName;
    const char* setterName;
    void (IScene::*read)(float*, float*, float*, float*) const;
    void (IScene::*write)(float, float, float, float);
    int32_t firstAnimation;
};

constexpr WaveProperty kWaveProperties[] = {
    {CMD_GET_OCEAN_WAVE_HEIGHT, CMD_SET_OCEAN_WAVE_HEIGHT, "GetOceanWaveHeight", "SetOceanWaveHeight",
     &IScene::GetOceanWaveHeight, &IScene::SetOceanWaveHeight, ANIM_WAVE_HEIGHT},
    {CMD_GET_OCEAN_WAVE_OFFSETS, CMD_SET_OCEAN_WAVE_OFFSET, "GetOceanWaveOffsets", "SetOceanWaveOffset",
     &IScene::GetOceanWaveOffset, &IScene::SetOceanWaveOffset, ANIM_WAVE_OFFSET},
    {CMD_GET_OCEAN_WAVE_FREQS, CMD_SET_OCEAN_WAVE_FREQ, "GetOceanWaveFreqs", "SetOceanWaveFreq",
     &IScene::GetOceanWaveFreq, &IScene::SetOceanWaveFreq, ANIM_WAVE_FREQ},
    {CMD_GET_OCEAN_WAVE_DIR_X, CMD_SET_OCEAN_WAVE_DIR_X, "GetOceanWaveDirX", "SetOceanWaveDirX",
     &IScene::GetOceanWaveDirX, &IScene::SetOceanWaveDirX, ANIM_WAVE_DIR_X},
    {CMD_GET_OCEAN_WAVE_DIR_Y, CMD_SET_OCEAN_WAVE_DIR_Y, "GetOceanWaveDirY", "SetOceanWaveDirY",
     &IScene::GetOceanWaveDirY, &IScene::SetOceanWaveDirY, ANIM_WAVE_DIR_Y},
};

const WaveProperty& WavePropertyOf(int32_t command)
{
    for (const WaveProperty& property : kWaveProperties)
    {
        if (property.getter == command || property.setter == command)
            return property;
    }
    return kWaveProperties[0];
}

void WarnInvalidWave(const char* commandName)
{
    QOR_WARNING_F("Invalid wave passed in to %s scripting command", commandName);
}

// Commands 809-813: (int wave) -> float. 0.0 for a wave outside 0-3 (with a warning) and without a scene.
int32_t ExecuteCommandGetOceanWave(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const WaveProperty& property = WavePropertyOf(command);
    int32_t wave = 0;
    if (vm.PopInteger(wave) == 0)
        return VM_ERROR_POP_FAILED;
    float values[4] = {};
    if (IScene* pScene = EnvironmentScene())
        (pScene->*property.read)(&values[0], &values[1], &values[2], &values[3]);
    if (wave < 0 || wave > 3)
    {
        WarnInvalidWave(property.getterName);
        return PushFloatResult(vm, 0.0f);
    }
    return PushFloatResult(vm, values[wave]);
}

// Commands 828-832: (int wave, float value). A wave outside 0-3 warns and changes nothing.
int32_t ExecuteCommandSetOceanWave(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const WaveProperty& property = WavePropertyOf(command);
    int32_t wave = 0;
    float value = 0.0f;
    if (vm.PopInteger(wave) == 0 || vm.PopFloat(value) == 0)
        return VM_ERROR_POP_FAILED;
    IScene* pScene = EnvironmentScene();
    if (pScene == nullptr)
        return 0;
    float values[4] = {};
    (pScene->*property.read)(&values[0], &values[1], &values[2], &values[3]);
    if (wave < 0 || wave > 3)
        WarnInvalidWave(property.setterName);
    else
        values[wave] = value;
    (pScene->*property.write)(values[0], values[1], values[2], values[3]);
    return 0;
}

// ---- Single settings

struct BloomParams
{
    float v[4] = {};
};

BloomParams ReadBloom()
{
    BloomParams bloom;
    GetBloomParams(&bloom.v[0], &bloom.v[1], &bloom.v[2], &bloom.v[3]);
    return bloom;
}

// Commands 800-808, 814, 815, 817 and 818: () -> float or vector.
int32_t ExecuteCommandGetEnvironment(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const CArea* pArea = EnvironmentArea();
    IScene* pScene = EnvironmentScene();
    switch (command)
    {
    case CMD_GET_FOCUS_TRAIL_BLEND:
        return PushFloatResult(vm, pArea != nullptr ? GetFocusTrailStrength() : 0.0f);
    case CMD_GET_FOG_COLOUR:
        return PushVectorResult(vm, pScene != nullptr ? pScene->GetFogColour() : Vector());
    case CMD_GET_FOG_NEAR:
    case CMD_GET_FOG_FAR:
    {
        float range[2] = {};
        if (pScene != nullptr)
            pScene->GetFogRange(&range[0], &range[1]);
        return PushFloatResult(vm, range[command == CMD_GET_FOG_NEAR ? 0 : 1]);
    }
    case CMD_GET_OCEAN_FRESNEL:
        return PushFloatResult(vm, pScene != nullptr ? pScene->GetOceanFresnel() : 0.0f);
    case CMD_GET_OCEAN_HEIGHT:
        return PushFloatResult(vm, pScene != nullptr ? pScene->GetOceanHeight() : 0.0f);
    case CMD_GET_OCEAN_CLIP:
    {
        float clip[2] = {};
        if (pScene != nullptr)
            pScene->GetOceanClip(&clip[0], &clip[1]);
        return PushVectorResult(vm, Vector{clip[0], clip[1], 0.0f});
    }
    case CMD_GET_BLOOM_VECTOR:
    {
        const BloomParams bloom = pArea != nullptr ? ReadBloom() : BloomParams();
        return PushVectorResult(vm, Vector{bloom.v[0], bloom.v[1], bloom.v[2]});
    }
    case CMD_GET_BLOOM_FACTOR:
        return PushFloatResult(vm, pArea != nullptr ? ReadBloom().v[3] : 0.0f);
    case CMD_GET_WIND:
        return PushVectorResult(vm, GetWindVector());
    default:
        return PushVectorResult(vm, GetWindGustParams());
    }
}

// Commands 819-827, 833, 834, 836 and 837: each pops its value(s) and writes one setting, keeping the other
// values of a setting that is stored together (fog range, ocean clip, bloom).
int32_t ExecuteCommandSetEnvironment(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float first = 0.0f;
    float second = 0.0f;
    Vector vector;
    switch (command)
    {
    case CMD_SET_FOG_COLOUR:
    case CMD_SET_BLOOM_VECTOR:
    case CMD_SET_WIND:
        if (vm.PopVector(vector) == 0)
            return VM_ERROR_POP_FAILED;
        break;
    case CMD_SET_OCEAN_CLIP:
    case CMD_SET_WIND_VARIATION:
        if (vm.PopFloat(first) == 0 || vm.PopFloat(second) == 0)
            return VM_ERROR_POP_FAILED;
        break;
    default:
        if (vm.PopFloat(first) == 0)
            return VM_ERROR_POP_FAILED;
        break;
    }

    // The wind belongs to the main scene, which answers for itself when it is missing.
    if (command == CMD_SET_WIND)
    {
        SetWindVector(vector.x, vector.y, vector.z);
        return 0;
    }
    if (command == CMD_SET_WIND_VARIATION)
    {
        // The first value popped becomes the second angle.
        SetWindAngles(second, first);
        return 0;
    }

    if (EnvironmentArea() == nullptr)
        return 0;
    switch (command)
    {
    case CMD_SET_FOCUS_TRAIL_BLEND:
        SetFocusTrailStrength(first);
        return 0;
    case CMD_SET_BLOOM_VECTOR:
    {
        const BloomParams bloom = ReadBloom();
        SetBloomParams(vector.x, vector.y, vector.z, bloom.v[3]);
        return 0;
    }
    case CMD_SET_BLOOM_FACTOR:
    {
        const BloomParams bloom = ReadBloom();
        SetBloomParams(bloom.v[0], bloom.v[1], bloom.v[2], first);
        return 0;
    }
    default:
        break;
    }

    IScene* pScene = EnvironmentScene();
    if (pScene == nullptr)
        return 0;
    switch (command)
    {
    case CMD_SET_FOG_COLOUR:
        pScene->SetFogColour(vector);
        break;
    case CMD_SET_FOG_NEAR:
    case CMD_SET_FOG_FAR:
    {
        float range[2] = {};
        pScene->GetFogRange(&range[0], &range[1]);
        range[command == CMD_SET_FOG_NEAR ? 0 : 1] = first;
        pScene->SetFogRange(range[0], range[1]);
        break;
    }
    case CMD_SET_OCEAN_FRESNEL:
        pScene->SetOceanFresnel(first);
        break;
    case CMD_SET_OCEAN_HEIGHT:
        pScene->SetOceanHeight(first);
        break;
    case CMD_SET_OCEAN_CLIP:
        pScene->SetOceanClip(first, second);
        break;
    default:
        break;
    }
    return 0;
}

// Command 835: (vector colour, float alpha). The cutscene screen tint; a negative alpha counts as 0.
int32_t ExecuteCommandSetScreenFadeColour(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    Vector colour;
    float alpha = 0.0f;
    if (vm.PopVector(colour) == 0 || vm.PopFloat(alpha) == 0)
        return VM_ERROR_POP_FAILED;
    if (IApplication* pApp = GameObjectServices::GetApplication())
        pApp->SetFadeColour(colour, alpha < 0.0f ? 0.0f : alpha);
    return 0;
}

// Command 853: (float target, float seconds). The screen tint's amount glides to the target; a new fade
// replaces the one under way.
int32_t ExecuteCommandFadeScreenTint(CVirtualMachineCommands& commands, int32_t /*command*/,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float target = 0.0f;
    float seconds = 0.0f;
    if (vm.PopFloat(target) == 0 || vm.PopFloat(seconds) == 0)
        return VM_ERROR_POP_FAILED;
    FadeScreenTintAmount(target, seconds);
    return 0;
}

// ---- Gliding settings

enum AnimateKind : int32_t
{
    // One float setting.
    ANIMATE_FLOAT,
    // A vector setting toward (first, second, third).
    ANIMATE_VECTOR,
    // A vector setting toward (first, second, 0).
    ANIMATE_PAIR,
    // Four float settings, one per wave, identifiers in order.
    ANIMATE_WAVES,
    // Bloom parameters 1-3 as a vector, then the fourth as a float.
    ANIMATE_BLOOM,
};

struct AnimateCommand
{
    int32_t command;
    const char* name;
    int32_t floatCount;
    AnimateKind kind;
    int32_t identifier;
};

constexpr AnimateCommand kAnimateCommands[] = {
    {CMD_ANIMATE_FOCUS_TRAIL_BLEND, "AnimateFocusTrailBlend", 1, ANIMATE_FLOAT, ANIM_FOCUS_TRAIL},
    {CMD_ANIMATE_FOG_COLOUR, "AnimateFogColour", 3, ANIMATE_VECTOR, ANIM_FOG_COLOUR},
    {CMD_ANIMATE_FOG_NEAR, "AnimateFogNear", 1, ANIMATE_FLOAT, ANIM_FOG_NEAR},
    {CMD_ANIMATE_FOG_FAR, "AnimateFogFar", 1, ANIMATE_FLOAT, ANIM_FOG_FAR},
    {CMD_ANIMATE_OCEAN_FRESNEL, "AnimateOceanFresnel", 1, ANIMATE_FLOAT, ANIM_OCEAN_FRESNEL},
    {CMD_ANIMATE_OCEAN_HEIGHT, "AnimateOceanHeight", 1, ANIMATE_FLOAT, ANIM_OCEAN_HEIGHT},
    {CMD_ANIMATE_OCEAN_CLIP, "AnimateOceanClip", 2, ANIMATE_PAIR, ANIM_OCEAN_CLIP},
    {CMD_ANIMATE_OCEAN_WAVE_HEIGHTS, "AnimateOceanWaveHeights", 4, ANIMATE_WAVES, ANIM_WAVE_HEIGHT},
    {CMD_ANIMATE_OCEAN_WAVE_OFFSETS, "AnimateOceanWaveOffsets", 4, ANIMATE_WAVES, ANIM_WAVE_OFFSET},
    {CMD_ANIMATE_OCEAN_WAVE_FREQS, "AnimateOceanWaveFreqs", 4, ANIMATE_WAVES, ANIM_WAVE_FREQ},
    {CMD_ANIMATE_OCEAN_WAVE_DIR_X, "AnimateOceanWaveDirX", 4, ANIMATE_WAVES, ANIM_WAVE_DIR_X},
    {CMD_ANIMATE_OCEAN_WAVE_DIR_Y, "AnimateOceanWaveDirY", 4, ANIMATE_WAVES, ANIM_WAVE_DIR_Y},
    {CMD_ANIMATE_BLOOM, "AnimateBloom", 4, ANIMATE_BLOOM, ANIM_BLOOM_VECTOR},
    {CMD_ANIMATE_WIND, "AnimateWind", 3, ANIMATE_VECTOR, ANIM_WIND},
    {CMD_ANIMATE_WIND_VARIATION, "AnimateWindVariation", 2, ANIMATE_PAIR, ANIM_WIND_VARIATION},
};

// Commands 838-855 (but 853): (float values..., float seconds, int blend). Each starts the glides of its
// setting(s) in the active area, replacing glides of the same settings; nothing without an area, where the
// glides would have no list to run in.
int32_t ExecuteCommandAnimateEnvironment(CVirtualMachineCommands& commands, int32_t command,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const AnimateCommand* pEntry = nullptr;
    for (const AnimateCommand& entry : kAnimateCommands)
    {
        if (entry.command == command)
            pEntry = &entry;
    }
    if (pEntry == nullptr)
        return 0;
    float values[4] = {};
    for (int32_t i = 0; i < pEntry->floatCount; ++i)
    {
        if (vm.PopFloat(values[i]) == 0)
            return VM_ERROR_POP_FAILED;
    }
    float seconds = 0.0f;
    int32_t blend = 0;
    if (vm.PopFloat(seconds) == 0 || vm.PopInteger(blend) == 0)
        return VM_ERROR_POP_FAILED;
    if (EnvironmentArea() == nullptr)
        return 0;
    const int32_t id = pEntry->identifier;
    switch (pEntry->kind)
    {
    case ANIMATE_FLOAT:
        AddEngineAnimation(new CAnimateFloat(id, values[0], seconds, blend));
        break;
    case ANIMATE_VECTOR:
        AddEngineAnimation(new CAnimateVector(id, Vector{values[0], values[1], values[2]}, seconds, blend));
        break;
    case ANIMATE_PAIR:
        AddEngineAnimation(new CAnimateVector(id, Vector{values[0], values[1], 0.0f}, seconds, blend));
        break;
    case ANIMATE_WAVES:
        for (int32_t wave = 0; wave < 4; ++wave)
            AddEngineAnimation(new CAnimateFloat(id + wave, values[wave], seconds, blend));
        break;
    case ANIMATE_BLOOM:
        AddEngineAnimation(new CAnimateVector(id, Vector{values[0], values[1], values[2]}, seconds, blend));
        AddEngineAnimation(new CAnimateFloat(ANIM_BLOOM_FACTOR, values[3], seconds, blend));
        break;
    }
    return 0;
}

// A float setting glides to the room's value when it differs from the present one.
void GlideFloatToRoom(int32_t identifier, float roomValue, float seconds, int32_t blend)
{
    if (GetAnimatedFloatParameter(identifier) != roomValue)
        AddEngineAnimation(new CAnimateFloat(identifier, roomValue, seconds, blend));
}

void GlideVectorToRoom(int32_t identifier, const Vector& roomValue, float seconds, int32_t blend)
{
    const Vector now = GetAnimatedVectorParameter(identifier);
    if (now.x != roomValue.x || now.y != roomValue.y || now.z != roomValue.z)
        AddEngineAnimation(new CAnimateVector(identifier, roomValue, seconds, blend));
}

// Command 856: (float seconds, int blend). Every setting that differs from the one stored with the room
// under the origin glides to the room's value.
int32_t ExecuteCommandAnimateEnvironmentToRoom(CVirtualMachineCommands& commands, int32_t /*command*/,
                                               int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float seconds = 0.0f;
    int32_t blend = 0;
    if (vm.PopFloat(seconds) == 0 || vm.PopInteger(blend) == 0)
        return VM_ERROR_POP_FAILED;
    CArea* pArea = EnvironmentArea();
    if (pArea == nullptr)
        return 0;
    const CRoom* pRoom = pArea->GetRoom(pArea->GetRoomIndexAtPoint(Vector{0.0f, 0.0f, 0.0f}));
    if (pRoom == nullptr)
        return 0;
    const CRoom& room = *pRoom;
    GlideVectorToRoom(ANIM_FOG_COLOUR, room.m_vFogColor, seconds, blend);
    GlideFloatToRoom(ANIM_FOG_NEAR, room.m_fFogNear, seconds, blend);
    GlideFloatToRoom(ANIM_FOG_FAR, room.m_fFogFar, seconds, blend);
    GlideFloatToRoom(ANIM_OCEAN_FRESNEL, room.m_fOceanFresnel, seconds, blend);
    GlideFloatToRoom(ANIM_OCEAN_HEIGHT, room.m_fOceanHeight, seconds, blend);
    const Vector clip = GetAnimatedVectorParameter(ANIM_OCEAN_CLIP);
    if (clip.x != room.m_afOceanClip[0] || clip.y != room.m_afOceanClip[1])
    {
        AddEngineAnimation(new CAnimateVector(ANIM_OCEAN_CLIP, Vector{room.m_afOceanClip[0], room.m_afOceanClip[1], 0.0f},
                                              seconds, blend));
    }
    const float(*const waves[])[4] = {&room.m_afWaveHeights, &room.m_afWaveOffsets, &room.m_afWaveFrequencies,
                                      &room.m_afWaveX, &room.m_afWaveY};
    const int32_t firstIds[] = {ANIM_WAVE_HEIGHT, ANIM_WAVE_OFFSET, ANIM_WAVE_FREQ, ANIM_WAVE_DIR_X, ANIM_WAVE_DIR_Y};
    for (size_t property = 0; property < std::size(waves); ++property)
    {
        for (int32_t wave = 0; wave < 4; ++wave)
            GlideFloatToRoom(firstIds[property] + wave, (*waves[property])[wave], seconds, blend);
    }
    // The room keeps its bloom values fourth first.
    GlideVectorToRoom(ANIM_BLOOM_VECTOR, Vector{room.m_afBloom[1], room.m_afBloom[2], room.m_afBloom[3]}, seconds,
                      blend);
    GlideFloatToRoom(ANIM_BLOOM_FACTOR, room.m_afBloom[0], seconds, blend);
    GlideVectorToRoom(ANIM_WIND, room.m_vWindDirection, seconds, blend);
    // The room gives its variation angles in degrees and the wind field keeps them in radians: each angle is
    // compared with its own stored one in the wind field's units. The glide's target stays in degrees, which
    // the wind field converts as it applies it.
    const Vector stored = GetWindGustParams();
    const float first = room.m_afWindVariation[0];
    const float second = room.m_afWindVariation[1];
    if (stored.x != first * kDegreesToRadians || stored.y != second * kDegreesToRadians)
        AddEngineAnimation(new CAnimateVector(ANIM_WIND_VARIATION, Vector{first, second, 0.0f}, seconds, blend));
    return 0;
}

// ---- The ocean override, the scene texture and the post effects

// The name of an ocean texture: "NULL" (no texture) for an empty name or one that holds "NULL".
const char* OceanTexture(const CResRef& name, char (&buffer)[17])
{
    const auto terminated = name.GetTerminated();
    std::memcpy(buffer, terminated.m_sName, sizeof(buffer));
    buffer[16] = 0;
    return buffer[0] == 0 || std::strstr(buffer, "NULL") != nullptr ? "NULL" : buffer;
}

// The room's ocean onto the scene: its values, a new material of its textures and colours, its waves, its
// scrolling and its bounds.
void CopyRoomOcean(Scene& scene, const CRoom& room)
{
    scene.SetOceanFresnel(room.m_fOceanFresnel);
    scene.SetOceanHeight(room.m_fOceanHeight);
    scene.SetOceanClip(room.m_afOceanClip[0], room.m_afOceanClip[1]);
    scene.SetOceanTiling(room.m_fOceanTiling);
    auto* pMaterial = new Material;
    char name[17];
    pMaterial->SetTexture(0, "NULL");
    pMaterial->SetBumpTexture(OceanTexture(room.m_OceanBumpMap, name));
    pMaterial->SetEnvTexture(OceanTexture(room.m_OceanCubeMap, name));
    pMaterial->Diffuse[0] = room.m_vOceanDiffuse.x;
    pMaterial->Diffuse[1] = room.m_vOceanDiffuse.y;
    pMaterial->Diffuse[2] = room.m_vOceanDiffuse.z;
    pMaterial->Ambient[0] = room.m_vOceanAmbient.x;
    pMaterial->Ambient[1] = room.m_vOceanAmbient.y;
    pMaterial->Ambient[2] = room.m_vOceanAmbient.z;
    const float(&x)[4] = room.m_afWaveX;
    const float(&y)[4] = room.m_afWaveY;
    const float(&h)[4] = room.m_afWaveHeights;
    const float(&f)[4] = room.m_afWaveFrequencies;
    const float(&o)[4] = room.m_afWaveOffsets;
    scene.SetOceanWaveDirX(x[0], x[1], x[2], x[3]);
    scene.SetOceanWaveDirY(y[0], y[1], y[2], y[3]);
    scene.SetOceanWaveHeight(h[0], h[1], h[2], h[3]);
    scene.SetOceanWaveFreq(f[0], f[1], f[2], f[3]);
    scene.SetOceanWaveOffset(o[0], o[1], o[2], o[3]);
    scene.SetOceanMaterial(pMaterial);
    // The room keeps its scroll direction y then x.
    scene.SetOceanScroll(room.m_afOceanScroll[1], room.m_afOceanScroll[0], room.m_fOceanScrollSpeed);
    scene.SetOceanBounds(room.m_vOceanMinimum, room.m_vOceanMaximum);
}

// Command 1002: (int mode). Mode 1 shows the ocean of the player's room in place of the rooms' own as the
// player walks; any other mode switches the ocean off. Either way the area overrides its rooms' ocean from
// now on (and saves it so).
int32_t ExecuteCommandSetOceanOverride(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    int32_t mode = 0;
    if (commands.GetVirtualMachine()->PopInteger(mode) == 0)
        return VM_ERROR_POP_FAILED;
    CArea* pArea = EnvironmentArea();
    if (GameObjectServices::GetCampaign() == nullptr || pArea == nullptr)
        return 0;
    if (auto* pScene = dynamic_cast<Scene*>(pArea->GetProviderScene()))
    {
        pScene->SetOceanEnabled(mode == 1);
        CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
        const CRoom* pRoom = pPlayer != nullptr ? pArea->GetRoom(pPlayer->GetRoomIndex()) : nullptr;
        if (mode == 1 && pRoom != nullptr)
            CopyRoomOcean(*pScene, *pRoom);
    }
    pArea->m_bOceanOverride = 1;
    return 0;
}

// Command 999: (string name). The active area's scene environment takes the named texture.
int32_t ExecuteCommandSetSceneTexture(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    CQorString name;
    if (commands.GetVirtualMachine()->PopString(name) == 0)
        return VM_ERROR_POP_FAILED;
    if (IScene* pScene = EnvironmentScene())
        SetSceneEnvironmentTexture(pScene, CResRef(name.CStr()).GetTerminated().m_sName);
    return 0;
}

// Commands 922, 923 (none), 290, 1000 and 1024 (int). The renderer's post effects: focus trails on and off,
// depth of field with its render level, the second screen tint; distortion has no effect.
int32_t ExecuteCommandPostEffect(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    int32_t value = 0;
    if (command != CMD_BEGIN_FOCUS_TRAILS && command != CMD_END_FOCUS_TRAILS &&
        commands.GetVirtualMachine()->PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    switch (command)
    {
    case CMD_BEGIN_FOCUS_TRAILS:
        StartFocusTrails();
        break;
    case CMD_END_FOCUS_TRAILS:
        StopFocusTrails();
        break;
    case CMD_SET_DEPTH_OF_FIELD_LEVEL:
        SetDepthOfField(value != 0);
        if (value != 0)
            SetRenderLevel(value < 4 ? 2 : 4);
        break;
    case CMD_SET_SCREEN_TINT_B:
        if (value != 0)
            EnableScreenTintB();
        else
            DisableScreenTintB();
        break;
    default:
        QOR_WARNING("ToggleDistortion has no effect");
        break;
    }
    return 0;
}

// Command 1026: (int on, int trails). Focus mode's screen effect: the filter with or without trails, or
// neither; the screen tint follows.
int32_t ExecuteCommandSetFocusScreenEffect(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t on = 0;
    int32_t trails = 0;
    if (vm.PopInteger(on) == 0 || vm.PopInteger(trails) == 0)
        return VM_ERROR_POP_FAILED;
    if (on != 0 && trails != 0)
        StartFocusTrails();
    else
        StopFocusTrails();
    if (IApplication* pApp = GameObjectServices::GetApplication())
    {
        pApp->SetScreenFilter(on != 0 ? 1 : 0);
        pApp->UpdateScreenTint();
    }
    return 0;
}

// Command 736: (int fade in, float delay, float seconds, vector colour). A full-screen fade; without a GUI
// manager the command fails.
int32_t ExecuteCommandStartScreenFade(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t fadeIn = 0;
    float delay = 0.0f;
    float seconds = 0.0f;
    Vector colour;
    if (vm.PopInteger(fadeIn) == 0 || vm.PopFloat(delay) == 0 || vm.PopFloat(seconds) == 0 ||
        vm.PopVector(colour) == 0)
        return VM_ERROR_POP_FAILED;
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui == nullptr)
        return -1;
    pGui->StartScreenFade(fadeIn, delay, seconds, colour.x, colour.y, colour.z);
    return 0;
}

// Command numbers that the game's scripts call and that do nothing.
constexpr int32_t kEmptyCommands[] = {250, 415, 804, 805, 816, 823, 824, 842, 843, 877, 878, 1048};

int32_t ExecuteCommandNothing(CVirtualMachineCommands& /*commands*/, int32_t /*command*/, int32_t /*argumentCount*/)
{
    return 0;
}

} // namespace envcmd

using namespace envcmd;

void InstallEnvironmentCommands(CScriptCommandTable& table)
{
    table.Install(CMD_GET_FOCUS_TRAIL_BLEND, "GetFocusTrailBlend", ExecuteCommandGetEnvironment);
    table.Install(CMD_GET_FOG_COLOUR, "GetFogColour", ExecuteCommandGetEnvironment);
    table.Install(CMD_GET_FOG_NEAR, "GetFogNear", ExecuteCommandGetEnvironment);
    table.Install(CMD_GET_FOG_FAR, "GetFogFar", ExecuteCommandGetEnvironment);
    table.Install(CMD_GET_OCEAN_FRESNEL, "GetOceanFresnel", ExecuteCommandGetEnvironment);
    table.Install(CMD_GET_OCEAN_HEIGHT, "GetOceanHeight", ExecuteCommandGetEnvironment);
    table.Install(CMD_GET_OCEAN_CLIP, "GetOceanClip", ExecuteCommandGetEnvironment);
    table.Install(CMD_GET_BLOOM_VECTOR, "GetBloomVector", ExecuteCommandGetEnvironment);
    table.Install(CMD_GET_BLOOM_FACTOR, "GetBloomFactor", ExecuteCommandGetEnvironment);
    table.Install(CMD_GET_WIND, "GetWind", ExecuteCommandGetEnvironment);
    table.Install(CMD_GET_WIND_VARIATION, "GetWindVariation", ExecuteCommandGetEnvironment);
    for (const WaveProperty& property : kWaveProperties)
    {
        table.Install(property.getter, property.getterName, ExecuteCommandGetOceanWave);
        table.Install(property.setter, property.setterName, ExecuteCommandSetOceanWave);
    }
    table.Install(CMD_SET_FOCUS_TRAIL_BLEND, "SetFocusTrailBlend", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_FOG_COLOUR, "SetFogColour", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_FOG_NEAR, "SetFogNear", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_FOG_FAR, "SetFogFar", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_OCEAN_FRESNEL, "SetOceanFresnel", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_OCEAN_HEIGHT, "SetOceanHeight", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_OCEAN_CLIP, "SetOceanClip", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_BLOOM_VECTOR, "SetBloomVector", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_BLOOM_FACTOR, "SetBloomFactor", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_WIND, "SetWind", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_WIND_VARIATION, "SetWindVariation", ExecuteCommandSetEnvironment);
    table.Install(CMD_SET_SCREEN_FADE_COLOUR, "SetScreenFadeColour", ExecuteCommandSetScreenFadeColour);
    table.Install(CMD_FADE_SCREEN_TINT, "FadeScreenTint", ExecuteCommandFadeScreenTint);
    for (const AnimateCommand& entry : kAnimateCommands)
        table.Install(entry.command, entry.name, ExecuteCommandAnimateEnvironment);
    table.Install(CMD_ANIMATE_ENVIRONMENT_TO_ROOM, "AnimateEnvironmentToRoom", ExecuteCommandAnimateEnvironmentToRoom);
    table.Install(CMD_SET_OCEAN_OVERRIDE, "SetOceanOverride", ExecuteCommandSetOceanOverride);
    table.Install(CMD_SET_SCENE_TEXTURE, "SetSceneTexture", ExecuteCommandSetSceneTexture);
    table.Install(CMD_BEGIN_FOCUS_TRAILS, "BeginFocusTrails", ExecuteCommandPostEffect);
    table.Install(CMD_END_FOCUS_TRAILS, "EndFocusTrails", ExecuteCommandPostEffect);
    table.Install(CMD_SET_DEPTH_OF_FIELD_LEVEL, "SetDepthOfFieldLevel", ExecuteCommandPostEffect);
    table.Install(CMD_SET_SCREEN_TINT_B, "SetScreenTintB", ExecuteCommandPostEffect);
    table.Install(CMD_TOGGLE_DISTORTION, "ToggleDistortion", ExecuteCommandPostEffect);
    table.Install(CMD_SET_FOCUS_SCREEN_EFFECT, "SetFocusScreenEffect", ExecuteCommandSetFocusScreenEffect);
    table.Install(CMD_START_SCREEN_FADE, "StartScreenFade", ExecuteCommandStartScreenFade);
    for (int32_t command : kEmptyCommands)
        table.Install(command, "EmptyCommand", ExecuteCommandNothing);
}
