// Saved games' campaign files ("SAV ": the campaign's state, its list of areas, the player creature with
// its henchmen, the minigames) as the player loads a game: the file put where a loaded slot is unpacked
// (the in-progress folder's "save.sav") and the running program asked to load it, which reads the campaign,
// makes the player from its struct and opens the area it names with the sample data's files.
#include "support/gameenv.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/mainloop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMainLoop& loop = veskfuzz::EnsureSampleGame();
    veskfuzz::WriteScratchFile("Scratch/INPROGRESS/save.sav", data, size);
    // A name holding "INPROGRESS" reads the in-progress folder as it stands, without unpacking a slot.
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("INPROGRESS"), g_nGameMode, 0));
    loop.RunFrame();
    loop.RunFrame();
    return 0;
}
