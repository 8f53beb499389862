// The minigame's model looks by name: the hit flash ("om_MGFlash") and the ghost ("om_MGGhost") that ships,
// enemies and projectiles put over their whole model for a while, and the clearing that gives the model its
// own look back. Our models take materials by number only, so each named look is a tint of the whole model:
// the flash a white glow over the lit parts, the ghost a see-through model.
#pragma once

class Gob;

namespace MGLooks
{
constexpr const char* kFlash = "om_MGFlash";
constexpr const char* kGhost = "om_MGGhost";
// How see-through the ghost look leaves a model.
constexpr float kGhostAlpha = 0.35f;

// Puts the named look over the model (an unknown name changes nothing); the previous look goes first.
void Apply(Gob* model, const char* name);
// The model's own look again.
void Clear(Gob* model);
} // namespace MGLooks
