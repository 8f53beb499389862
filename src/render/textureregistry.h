// The texture registry's whole-registry operations that the display code calls around a change of device.
//
// So far there are no registered textures (textureregistry.cpp); the texture registry fills the calls in.
#pragma once

// Takes every registered texture back to the pending state and processes them all again; after the
// full-screen toggle every texture lives on the new device.
void ReloadAllTextures();
// Releases the device textures of every registered texture (the display is shutting down).
void ReleaseAllTextures();
