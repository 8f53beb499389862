// The texture registry: every texture the engine draws with, shared by name.
//
// One process-wide registry sorted by a 16-bit hash of the name (textures of equal hash keep their order of
// creation), a pending list of textures whose texels are still to be read, and a temporary and a permanent
// list. GetTexture creates a texture at once (the ".txi" is read then) but its texels are read and its device
// textures made in one batch by ProcessPendingTextures, which the engine runs once a frame and the 2D layer
// before it draws textured quads. Main thread only; nothing is locked.
//
// The models and the GUI use this API:
//   ITexture* t = GetTexture("rock01");   // one reference, created and queued when new
//   ProcessPendingTextures();             // usually done by the frame
//   t->Bind();                            // on D3DRender's current stage
//   ReleaseTexture(t);                    // destroyed with its last reference
#pragma once

#include <cstdint>

class ITexture;
class Texture;
struct TextureRecipe;

// GetOrCreateTexture(name, false).
ITexture* GetTexture(const char* name);
// Finds the texture by name (case-insensitive, at most 31 characters) and adds a reference, or creates,
// registers and queues a new one with one reference. `special` textures are built by the engine and never
// read from files. Creation never fails for want of files: what is missing shows when processed.
ITexture* GetOrCreateTexture(const char* name, bool special);
// The registered texture of that name, or null; never creates and adds no reference.
ITexture* FindTexture(const char* name);
// One more reference; returns the texture.
ITexture* AddRefTexture(ITexture* texture);
// One reference less; the texture is destroyed when none is left. Nothing for null or the default texture.
void ReleaseTexture(ITexture* texture);
// The texture with the empty name that stands for "no texture" (kept outside the registry, never freed
// before ReleaseAllTextures). Binding it unbinds the stage.
ITexture* GetDefaultTexture();
// The normalisation cube map when the device has cube textures for the vertex programs, else null.
ITexture* GetNormalizationCubeMap();

// Processes the pending textures (newest first): texels read, device textures made, texels released; then
// the permanent list is ordered by alpha mean (highest first, stable) and the handle list rebuilt. Answers
// the registered count, or 0 when nothing was pending.
int32_t ProcessPendingTextures();
// Every registered texture back to pending and processed again (after a full-screen toggle and once at
// start-up): its device textures then live on the current device.
void ReloadAllTextures();
// Destroys every texture, the default texture and the module's lists; once at exit.
void ReleaseAllTextures();
// Reads the ".txi" of that name into the texture again and queues it (nothing for null).
void ReloadTextureInfo(ITexture* texture, const char* name);
// Applies one ".txi" line to the texture and queues it (the materials' "downsamplemax").
void ApplyTextureInfoLine(ITexture* texture, const char* line);
// The process-wide list of textures with custom information: a texture joins it once (registered textures
// only) and leaves it when it is unregistered.
void RememberCustomTextureInfo(ITexture* texture);
bool HasCustomTextureInfo(const ITexture* texture);
int32_t CountCustomTextureInfo();
// Selects a cell of the named texture: mode 0 wraps the frame to the cells, mode 1 clamps it, other modes
// use it as it is (a frame outside the cells is then ignored). Nothing when no such texture is registered.
void SetTextureFrame(const char* name, int32_t frame, int32_t mode);
// Writes the current device texture as "TexSave/<name>.dds"; logs when there is none.
void SaveTextureToFile(ITexture* texture);
// Binds again, once a frame, every procedural texture that was bound since the last refresh, so that it
// animates.
void RefreshProceduralTextures();

// While on (from the start), new textures carry the deferred-loading mark: they are made in the frame's
// batch. While off (the scene switches it off around a room's load), a new texture is made at once, so
// that a loaded room never shows a texture a frame late.
void SetDeferNewTextures(bool on);
bool GetDeferNewTextures();

// New textures go to the temporary list while set (the scene sets it around a level's load).
void SetNewTexturesTemporary(bool on);
bool GetNewTexturesTemporary();
// While set, every texture whose information is loaded gets mipmaps off (the front end's thumbnails).
void SetNoMipmapTextures(bool on);
bool GetNoMipmapTextures();
// The device handles of the permanent textures in processing order, and the highest of them.
const int32_t* GetTextureHandleList(int32_t* count);
int32_t GetHighestTextureHandle();
// The binds done so far (the scene's statistics).
int32_t CountTextureFrame();
int32_t GetRegisteredTextureCount();

// The 16-bit registry key of a name: h = 1, then h = (h x lower-case character) mod 65101 per character.
uint16_t TextureNameHash(const char* name);

// Textures held over a teardown. Between HoldReleasedTextures and ReleaseHeldTextures, a texture destroyed
// with the device textures it made from a file's image leaves them set aside; a new texture whose image and
// values turn out the same when it is processed takes them over instead of making them again (a load asks
// again for most of the images the teardown before it let go). A texture made during a hold and destroyed
// after it, or during the same hold (the loading screen's images, let go when its panel closes a frame after
// the load), is set aside until the next hold ends. At most kSetAsideTextures of them, and kSetAsideBytes of
// texels, are kept (the oldest go first). ReleaseHeldTextures gives back those of the hold not taken over;
// ReloadAllTextures, ReleaseAllTextures and ResetTextureTable give back or forget all of them.
constexpr int32_t kSetAsideTextures = 64;
constexpr int64_t kSetAsideBytes = 32 << 20;
void HoldReleasedTextures();
void ReleaseHeldTextures();
// The number of the hold in progress (never 0), or 0 when none is.
uint32_t CurrentTextureHold();
// Ends the hold giving the device textures back (`free`), or forgetting them when the table was emptied.
void DropTexturesSetAside(bool free);
// The count of device textures set aside (tests).
int32_t CountTexturesSetAside();

// Internal to the texture module (texture.cpp and textureinfo.cpp).
// Takes the texture's handles when it may keep them (the texture then forgets them).
bool SetDeviceTexturesAside(Texture* texture);
// Gives the texture the handles set aside under its name and that recipe, as if it had made them.
bool ReuseDeviceTexturesSetAside(Texture* texture, const TextureRecipe& recipe);
void RegisterTexture(Texture* texture);
void UnregisterTexture(Texture* texture);
void AddPendingTexture(Texture* texture);
void RemovePendingTexture(Texture* texture);
// Makes a waiting texture now (reads its texels, makes its device textures); nothing when it is not waiting.
void MakeTextureNow(Texture* texture);
void CountTextureBind();
