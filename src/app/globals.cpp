// The application shell's process-wide values and their start values.
//
// Objects with a constructor (the strings, the area name) are built by the run time before main and
// destroyed at the normal exit in reverse order; everything else is static data.
#include "app/appglobals.h"

#include "app/apprequest.h"
#include "objects/gameobjectservices.h"

CAppBase* g_pAppBase = nullptr;
HANDLE g_hSingleInstanceMutex = nullptr;
HWND g_hGameWindow = nullptr;

CResRef g_AutoLoadArea;
int32_t g_bAutoLoadArea = 0;
const CQorString g_sAutoLoadFile("HD0:art");

bool g_bQuitRequested = false;
int32_t g_nGameMode = 0;

int32_t g_bRenderFrame = 1;
int32_t g_bInFrame = 0;
uint64_t g_nFrameCount = 0;
int32_t g_nMemoryUsedKB = 0;
int32_t g_nPeakMemoryUsedKB = 0;
int32_t g_bQuickSaveRequested = 0;
CQorString g_sMostRecentSaveName;

void ResetAppGlobals()
{
    g_pAppBase = nullptr;
    g_AutoLoadArea = CResRef();
    g_bAutoLoadArea = 0;
    g_fFrameTime = 0.1f;
    g_bQuitRequested = false;
    g_nGameMode = 0;
    g_bRenderFrame = 1;
    g_bInFrame = 0;
    g_nFrameCount = 0;
    g_nMemoryUsedKB = 0;
    g_nPeakMemoryUsedKB = 0;
    g_bQuickSaveRequested = 0;
    g_sMostRecentSaveName = CQorString();
    GameObjectServices::ClearHub();
    SetAppExitFunction(nullptr);
}
