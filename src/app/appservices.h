// Small services of the application that other subsystems call: the in-game menu's resources, the whole-file
// loader and the manual save folder test. The services that are members of CAppBase (the minigame
// encounter prompt, the seen-cutscene list, the world-map destination, player control, the HUD and movies
// behind the loading screen) are declared with it in app/appbase.h.
#pragma once

#include "base/qorstring.h"

#include <cstdint>

// The resource image of the in-game menu a holder has added, with the mode it was added in.
struct CInGameMenuArchive
{
    int32_t m_nMode = 0;
    CQorString m_sName = "HD0:\\Data\\InGameMenu-a";
};

// CInGameMenuResources is held by the in-game menu panels (the in-game tabs, the journal, the character
// record) while they are open. Each holder keeps one use of the menu's resource image; the first use
// stops the frame in progress and switches the frame-buffer effects off, and the last one gives them back,
// so that several menus open at once switch the effects only once.
class CInGameMenuResources
{
public:
    CInGameMenuResources() = default;
    // Gives back a use still held.
    ~CInGameMenuResources();
    CInGameMenuResources(const CInGameMenuResources&) = delete;
    CInGameMenuResources& operator=(const CInGameMenuResources&) = delete;

    // Takes a use of the menu's resource image, added with `mode` (the background flag of the resource
    // manager). A holder that already holds one gives it back first.
    void Acquire(int32_t mode);
    // Gives the use back; nothing when the holder holds none.
    void Release();
    // When the image was added in the background, adds it once more in the foreground (mode 0).
    void UnloadArchive();

    const CInGameMenuArchive* GetArchive() const { return m_pArchive; }
    // Uses held by all holders together.
    static int32_t GetUseCount();

private:
    CInGameMenuArchive* m_pArchive = nullptr;
};

// Results of LoadFileToBuffer.
enum : int
{
    LOADFILE_OK = 0,
    LOADFILE_CANNOT_OPEN = 1,
    LOADFILE_READ_FAILED = 2,
};

// Reads a whole file, named by a plain file path (no alias is resolved), into a new buffer that the
// caller frees with delete[]. On any failure the outputs are null and 0 and no buffer is left allocated;
// an empty file counts as a failed read.
int LoadFileToBuffer(const char* path, uint8_t** buffer, uint32_t* size);

// True when a save folder name begins with "Msav" (without regard to case): a slot the player saved into.
bool IsMsavFolderName(const char* name);
