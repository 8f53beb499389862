// The scene snapshot: the main scene rendered once more into an off-screen target through the object named
// "camera" and written as a 32-bit TGA file; a saved game keeps it as its picture.
#pragma once

#include <cstddef>

// Renders and writes the snapshot. `name` null or "NULL" writes "snap%d.tga" with a counter that starts at
// 1; otherwise the name (at most 256 characters, in Windows form) gets ".tga" appended unless it already
// ends in it (compared without case). The picture is `size` wide (high, for a viewport not wider than it is
// tall) and square with `square`. False, with nothing drawn or written, when there is no object named
// "camera", no device or no scene; false too when the file could not be written (an older file of the name
// is then left as it was).
bool SaveSceneSnapshot(const char* name, int size, int square);

// Whether SaveSceneSnapshot has what it renders with: an object named "camera", a device and a scene.
bool CanRenderSceneSnapshot();

// A plain opaque black picture of size x size under the snapshot's file name, for a caller that must leave
// a picture even when no scene can be rendered. True when the file was written whole.
bool WriteBlankSceneSnapshot(const char* name, int size);

// The file name the snapshot of `name` is written under (the counter advances for an unnamed one).
void SceneSnapshotFileName(const char* name, char* out, size_t outSize);

// The snapshot's size in a viewport of the given size: a wide viewport is `size` wide and keeps its shape
// (its width taken rounded up to a multiple of 4); one not wider than tall is `size` high; `square` makes
// both sides `size`.
void SceneSnapshotSize(int viewportWidth, int viewportHeight, int size, int square, int* width, int* height);
