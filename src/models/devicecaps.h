// The yes/no questions the model renderers, the texture code and the scene's stencil passes ask about
// the device.
//
// Each query compares a fixed mask with D3DRender's device capability mask (filled once at start-up) and
// keeps its first answer for the rest of the process: a device reset or a change of adapter does not
// recompute it, so a query must not be asked before the capability mask exists.
#pragma once

// The engine's vertex programs can run (vertex shaders 1.1 or better).
int SupportsProgramMaskA();
// Cube textures and the vertex-program path that uses them.
int SupportsProgramMaskB();
// Bump textures may be created (pixel shaders, cube textures and vertex shaders).
int SupportsBumpTextures();
// The environment-mapped mesh path may run (needs pixel shaders).
int SupportsEnvironmentMapping();
// Stencil bits of the device's depth-stencil surface: 8 for D24S8, otherwise 0.
int DeviceHasStencilBuffer();
// 1 when the current render device reports a pixel-shader version, else 0; asked once.
int DeviceHasPixelShaders();

// Forgets every cached answer so the next query asks again. Only for tests, which build several devices
// in one process.
void ResetDeviceCapsCache();
