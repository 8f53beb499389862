// The scene snapshot: the picture of the main scene that a saved game keeps as its thumbnail.
//
// So far the snapshot has no scene render behind it: it writes a small opaque black 32-bit TGA under the
// name it is given, so that a save slot always holds a valid thumbnail file. Rendering the scene into an
// off-screen target joins it with the renderer's scene drawing.
#pragma once

#include <cstddef>

// Writes the snapshot as a TGA file. `name` null or "NULL" writes "snap%d.tga" with a counter that starts at
// 1; otherwise the name (at most 256 characters, in Windows form) gets ".tga" appended unless it already
// ends in it (compared without case). `size` is the width of the picture the scene render will make and
// `square` makes its height the same. True when the file was written whole.
bool SaveSceneSnapshot(const char* name, int size, int square);

// The file name the snapshot of `name` is written under (the counter advances for an unnamed one).
void SceneSnapshotFileName(const char* name, char* out, size_t outSize);
