// Controller codes: which value of a part an animation controller drives.
//
// A controller's target offset (Controller::m_nTargetOffset) is, in the model files, the byte offset of the
// driven value inside a 32-bit part object. Part objects here are native and their layout is the
// compiler's, so every code is looked up in one explicit table that names the value it drives.
// Every node kind takes the position, orientation and scale codes; lights, meshes, gob nodes and
// emitters add their own.
#pragma once

#include <cstdint>

// The value a controller drives.
enum class ControllerField
{
    Position,
    Orientation,
    Scale,
    LightColor,
    LightRadius,
    LightShadowRadius,
    LightShadowColor,
    LightVerticalDisplacement,
    LightMultiplier,
    LightRimLightColor,
    MeshSelfIllumColor,
    MeshAlpha,
    MeshTextureWCoord,
    GobAccuracyMultiplier,
    GobGravityMultiplier,
    GobFrictionMultiplier,
    // One value of the emitter's parameter block (EmitterParam), or its detonate flag.
    EmitterParam,
    EmitterDetonate,
};

struct ControllerCode
{
    int32_t m_nCode;
    // The controller's name as models name it ("position", "alphaStart").
    const char* m_pszName;
    ControllerField m_field;
    // Floats the value takes (1, 3 for a colour or position, 4 for an orientation).
    int m_nValueCount;
    // For ControllerField::EmitterParam: the index into the emitter's parameter block.
    int m_nEmitterParam;
};

// The entry of `code` for a node of exact kind `nodeKind`, or null when the kind takes no such code.
const ControllerCode* FindControllerCode(uint32_t nodeKind, int32_t code);
// The entry of a controller name for a node kind (names compared without regard to case), or null.
const ControllerCode* FindControllerByName(uint32_t nodeKind, const char* name);
