// The world a fuzz target runs in: one scratch install folder for the process, the base services object and
// resource manager the game reads through, the engine's resource callbacks as the game installs them, and
// quiet assertion boxes.
//
// A fuzz target is called millions of times in one process, so everything here is made once, on first
// use, and each call only swaps the bytes it feeds in. Targets feed the input the way the game meets it: as
// a loose file of the override folder demanded through the resource manager, as a file opened by its alias
// path, or as a resource the engine opens through its callbacks.
#pragma once

#include "base/resref.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veskfuzz
{

using Bytes = std::vector<uint8_t>;

// The scratch install folder (the working folder, "HD0:"), made on first use with the game's fixed alias
// folders, and removed when the process ends. Also makes assertion boxes and warnings silent.
const std::string& ScratchFolder();

// Writes a file below the scratch folder ('/' separators), creating the folders above it.
void WriteScratchFile(const std::string& relative, const uint8_t* data, size_t size);
void WriteScratchFile(const std::string& relative, const std::string& text);
void RemoveScratchFile(const std::string& relative);

// The base services object and the resource manager (g_pQorBase, g_pResMan) over the scratch folder, with
// "OVERRIDE:" (the folder "override") added as a folder of loose files.
void EnsureResourceManager();

// Puts the bytes as the loose file "override/<name>.<extension>" and rebuilds the folder's table, so the
// next demand of that name and type reads them. Any resource of that name already held keeps its old data
// until it is released.
void PutOverrideResource(const char* name, const char* extension, const uint8_t* data, size_t size);
void RemoveOverrideResource(const char* name, const char* extension);

// The game's resource callbacks installed for the engine (as the application installs them at start-up),
// over the resource manager: the engine then opens the override folder's loose files by name and
// extension. Installed on first use.
void InstallGameCallbacks();
// Resources the engine has opened through them and not yet closed (a target checks it is 0 after each run).
int32_t OpenEngineResources();

// Splits an input into parts: each part but the last is a 32-bit little-endian length and that many bytes
// (as many as are there); the last part takes what is left. Lets one input carry several files (a model and
// its vertex data).
std::vector<Bytes> SplitInput(const uint8_t* data, size_t size, size_t parts);
// The inverse, for writing seeds.
Bytes JoinParts(const std::vector<Bytes>& parts);

// Stops the process with a message when a round trip finds the written form read back differently: the
// fuzzer reports that as a finding.
[[noreturn]] void Fail(const char* target, const char* what);

} // namespace veskfuzz

class CQorKeyTable;

namespace veskfuzz
{

// One resource of an archive as the resource manager served it.
struct ServedResource
{
    std::string name;
    uint16_t type = 0;
    bool served = false;
    Bytes data;
};

// Demands each resource a table lists (at most `limit`, in slot order) through a plain holder, reading
// every byte served, and lets it go again.
std::vector<ServedResource> ServeTableResources(const CQorKeyTable* table, size_t limit);

} // namespace veskfuzz

namespace veskfuzz
{

// A recording device (no window, no GL) for the renderer's state cache and D3DRender, made on first use,
// so that textures, materials and models can make their device objects.
void EnsureRecordingDevice();
// Lets go of every texture and shared material made since the last call.
void ReleaseTexturesAndMaterials();

} // namespace veskfuzz
