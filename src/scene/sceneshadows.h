// The free operations of the scene's shadow passes (the passes themselves are Scene
// operations, scene/sceneshadows.cpp and scene/scenelensflares.cpp).
#pragma once

class Gob;
struct SceneLight;

// How far a light's shadow volumes reach: its "shadowradius" when positive, else its radius.
float ShadowReachOf(const SceneLight& light);

// Draws the shadow volume of one caster for the light: the caster (or the gob it hangs from through an
// attachment) is marked for its pose (gob flag 0x200000), then the meshes of the caster's shadow mode draw
// their volumes with the light's position and reach. The caller has set the stencil and the registers.
void DrawCasterShadowVolume(Gob* caster, const SceneLight& light);
