// The GUI's drawing backend on the renderer's 2D overlay: GUI textures are materials whose base texture is
// the image, drawn as GUI rectangles inside the overlay's clip stack. Texts keep the built-in metrics until
// the font layer draws them.
#pragma once

class IGuiDrawBackend;

// The process-wide renderer backend; the application installs it (SetGuiDrawBackend) once the device
// exists.
IGuiDrawBackend& GetRendererGuiDrawBackend();
