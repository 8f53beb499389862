/*
 * Connects the menu code, which talks to the CFrontEndHost interface, to the running game behind
 * g_pAppBase and the sound, rules and resource globals. Simple calls read or write the live
 * campaign, options, input or sound object at once. Calls that change what the game is doing, such
 * as quit, new game, load and return, build a request object and leave it with g_pAppBase as the
 * pending request. Save-slot calls work on files through the SAVE: and SCRATCH: aliases, unpacking
 * or copying into SCRATCH: before reading from there. InstallFrontEndHost registers the one static
 * host.
 */
#include "app/appfrontendhost.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/appservices.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "objects/inputbindings.h"
#include "app/renderframe.h"
#include "app/savegamearchive.h"
#include "app/saveslots.h"
#include "app/startup.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/resgff.h"
#include "base/resref.h"
#include "combat/rules.h"
#include "combat/rumblemanager.h"
#include "creatures/playercreature.h"
#include "frontend/frontendhost.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "minigame/minigame.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "render/enginewindow.h"
#include "render/textureregistry.h"
#include "scene/verdaninterface.h"
#include "base/qorresman.h"
#include "script/virtualmachine.h"
#include "story/camerabehaviormanager.h"
#include "story/playercamera.h"
#include "sound/qorsound.h"

#include <fstream>
#include <string>
#include <vector>

namespace
{

// Reads a slot's thumbnail whole: 0, or 1 when it cannot be opened and 2 on a read failure. The slot name
// comes from a folder listing: it is checked before it becomes part of a path.
int32_t ReadSlotThumbnail(const CQorString& slot, std::vector<uint8_t>& out)
{
    // Both cases share the code 1 with a file that cannot be found, and out is left untouched on
    // every failure.
    if (!IsUsableSlotName(slot) || !g_pQorBase)
        return 1;
    CQorString alias;
    alias.Format("SAVE:%s\\%s", slot.CStr(), kSaveImageFileName);
    CQorString path;
    std::string file;
    // The name is resolved in two steps: the alias list turns SAVE: into a game path, then the
    // platform layer turns that into a file name that can be opened.
    if (!g_pQorBase->GetAliasList()->ResolveFileName(alias, kResTypeInvalid, path) ||
        !ResolvePlatformPath(path.CStr(), file))
        return 1;
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    // The loader's own non-zero code goes to the caller unchanged. On success the buffer belongs
    // to this function, which copies it into the vector and frees it with delete[].
    if (const int result = LoadFileToBuffer(file.c_str(), &buffer, &size); result != 0)
        return result;
    out.assign(buffer, buffer + size);
    delete[] buffer;
    return 0;
}

// Looked up afresh on each call instead of being kept, because the static host can outlive a
// campaign. Null means no application object or no campaign, so callers test it before use.
CCampaign* Campaign()
{
    return g_pAppBase ? g_pAppBase->m_pCampaign : nullptr;
}

// Adds no fields to the base class, so answers come from the live objects at the moment of the
// call. Where an object is missing, a setter generally does nothing and a getter gives a neutral
// value or the base class's answer.
class CAppFrontEndHost final : public CFrontEndHost
{
public:
    bool HasCampaign() override { return Campaign() != nullptr; }
    // The 0 given without a campaign looks the same as a stored 0; HasCampaign tells the two
    // apart.
    int32_t GetHintNum() override { return Campaign() ? int32_t(Campaign()->m_nHintNum) : 0; }
    void SetHintNum(int32_t value) override
    {
        if (Campaign())
            Campaign()->m_nHintNum = uint32_t(value);
    }
    // Without a campaign the answer is -1, not 0 as for the hint number.
    int32_t GetHintOverride() override { return Campaign() ? Campaign()->m_nHintOverride : -1; }
    void SetHintOverride(int32_t strRef) override
    {
        if (Campaign())
            Campaign()->m_nHintOverride = strRef;
    }
    int32_t GetChapter() override { return Campaign() ? int32_t(Campaign()->m_nChapter) : 1; }
    void SetAreaHintsUsed(const char* area, int32_t used) override
    {
        if (Campaign())
            Campaign()->SetAreaHintsUsed(area, uint32_t(used));
    }

    // This counter lives in the options, not in the campaign, so it can be used with no game
    // loaded. Setting it does not write the options out; that takes a separate SaveOptions call.
    int32_t GetTechHintCounter() override { return Options() ? Options()->m_nHintCounter : 0; }
    void SetTechHintCounter(int32_t value) override
    {
        if (Options())
            Options()->m_nHintCounter = value;
    }
    void SaveOptions() override
    {
        if (Options())
            Options()->Save();
    }
    int32_t GetSubtitleSetting() override { return Options() ? Options()->m_nSubtitles : 0; }
    // Hands out a pointer into the application's own input object, so changes made through it act
    // on the bindings in use. The caller must not free it and must expect null.
    CInputBindings* GetLiveBindings() override
    {
        return g_pAppBase ? &g_pAppBase->m_Input.GetBindings(0) : nullptr;
    }

    void SetLoadingMovieFlag(int32_t on) override
    {
        if (g_pAppBase)
            g_pAppBase->m_bLoadingScreenWaiting = on;
    }
    void RenderLoadingFrame(int32_t force, int32_t world) override
    {
        // The loading frame's first argument skips the clear and the world; a forced frame draws the panels
        // whatever the loading-movie flag says.
        if (g_pAppBase)
            RenderLoadingScreenFrame(force ? 1 : 0, world);
    }
    void AdvanceRumble(float seconds) override
    {
        if (g_pAppBase && g_pAppBase->m_pRumble)
            g_pAppBase->m_pRumble->Update(seconds, seconds);
    }
    // The :: picks the platform function; without it the method would call itself. When the pump
    // returns 0, a WM_QUIT is posted to this thread's queue so that a message loop further out
    // sees it too, and false tells the caller to leave its own loop.
    bool PumpMessages() override
    {
        if (::PumpMessages() != 0)
            return true;
        PostQuitMessage(0);
        return false;
    }
    void SleepMs(uint32_t ms) override { ::Sleep(ms); }
    // Only clears the targets, and only while the device can be used; otherwise the call does
    // nothing.
    void ClearAndBeginFrame() override
    {
        if (AppFrame::IsDeviceUsable())
            AppFrame::ClearTargets();
    }
    bool RunAreaScript(const char* name) override
    {
        if (!g_pAppBase || !g_pAppBase->m_pVirtualMachine)
            return false;
        // The last argument of RunScript tells whether the area id is real. Area 5 gives (name, 5,
        // 1); no campaign gives (name, 0xFFFFFFFF, 0). The test is on the id itself, so a campaign
        // that returns 0xFFFFFFFF is treated like no campaign.
        const uint32_t area = Campaign() ? Campaign()->GetActiveAreaId() : 0xFFFFFFFFu;
        return g_pAppBase->m_pVirtualMachine->RunScript(name, area, area != 0xFFFFFFFFu ? 1 : 0) != 0;
    }

    int32_t GetLastMenuSelection() override { return g_pAppBase ? g_pAppBase->m_nMainMenuValue : -1; }
    void SetLastMenuSelection(int32_t index) override
    {
        if (g_pAppBase)
            g_pAppBase->m_nMainMenuValue = index;
    }
    void SetFrontEndMovie(int32_t on) override
    {
        // The base class is told even when there is no application object; the application's own
        // flag follows only if there is one.
        CFrontEndHost::SetFrontEndMovie(on);
        if (g_pAppBase)
            g_pAppBase->m_bAttractMoviePlaying = on;
    }
    void ResetIdleTimer() override
    {
        if (g_pAppBase)
            g_pAppBase->ResetIdleTimer();
    }
    // Only looks at the waiting request and leaves it in place. Nothing waiting and no application
    // object both give 0.
    int32_t GetPendingRequestKind() override
    {
        return g_pAppBase && g_pAppBase->m_pPendingRequest ? g_pAppBase->m_pPendingRequest->m_nKind : 0;
    }

    bool ManualSavesExist() override { return g_pAppBase && g_pAppBase->m_bManualSavesExist; }

    void StartMusic(bool miniGame) override
    {
        if (g_pSound)
            g_pSound->StartMusic(miniGame);
    }
    void RequestMusic(int32_t track) override
    {
        // The track is cut to 16 bits: -1 goes through as 65535, and 65537 would become 1.
        if (g_pSound)
            g_pSound->RequestMusic(uint16_t(track), 0, 0);
    }
    void RequestMusicUnlocked(int32_t track, int32_t mode) override
    {
        if (!g_pSound)
            return;
        g_pSound->RequestMusic(uint16_t(track), 0, mode);
        // Cleared after the request, so the lock is 0 on return whatever the request did to it.
        g_pSound->m_nMusicLock = 0;
    }
    void UpdateMusic() override
    {
        if (g_pSound)
            g_pSound->UpdateMusic();
    }
    void PauseEffects() override
    {
        // PauseAllSounds makes the same call with true; the argument is the only difference
        // between the two.
        if (g_pSound)
            g_pSound->PauseAll(false);
    }

    void PostQuitRequest() override
    {
        // The request is not freed here: it passes to the application object. The null check comes
        // before the new, so no request is created that nobody would take over.
        if (g_pAppBase)
            g_pAppBase->SetPendingRequest(new CAppRequest(CAppRequest::kQuit));
    }
    void PostNewGameRequest(const CNewGameChoice& choice) override
    {
        if (!g_pAppBase)
            return;
        // The choice is copied field by field, so the request does not depend on the caller's
        // object once this returns.
        auto* request = new CAppRequestNewGame;
        request->m_nCharacter = choice.m_nCharacter;
        request->m_nCharacterFlag = choice.m_nCharacterFlag;
        request->m_nInputPort = choice.m_nInputPort;
        request->m_nLoadScreenRow = choice.m_nLoadScreenRow;
        request->m_nLoadHintStrRef = choice.m_nLoadHintStrRef;
        // Fixed at -1 for a new game, whereas PostLoadRequest takes the movie row from its choice.
        request->m_nLoadMovieRow = -1;
        request->m_nLook0 = choice.m_nLook0;
        request->m_nLook1 = choice.m_nLook1;
        request->m_nLook2 = choice.m_nLook2;
        request->m_nHealth = choice.m_nHealth;
        request->m_nFocus = choice.m_nFocus;
        request->m_nChi = choice.m_nChi;
        request->m_nStyle0 = choice.m_nStyle0;
        request->m_nStyle1 = choice.m_nStyle1;
        request->m_sName = choice.m_sName;
        g_pAppBase->SetPendingRequest(request);
    }
    void PostLoadRequest(const CLoadChoice& choice) override
    {
        if (!g_pAppBase)
            return;
        auto* request = new CAppRequestLoad(choice.m_sSlot, 0, choice.m_nInputPort);
        request->m_nLoadScreenRow = choice.m_nLoadScreenRow;
        request->m_nLoadMovieRow = choice.m_nLoadMovieRow;
        request->m_nLoadHintStrRef = choice.m_nLoadHintStrRef;
        // The choice's master flag travels in m_bRestart, reduced to exactly 0 or 1.
        request->m_bRestart = uint8_t(choice.m_bMaster ? 1 : 0);
        g_pAppBase->SetPendingRequest(request);
    }

    // Replaces the contents of out, so an empty listing gives an empty vector. The order is that
    // of ListSaveSlots, and only the name and creation time are carried over.
    void ListSaveFolders(std::vector<CSaveFolder>& out) override
    {
        std::vector<CSaveSlotInfo> slots;
        ListSaveSlots(slots, true);
        out.clear();
        for (const CSaveSlotInfo& slot : slots)
            out.push_back(CSaveFolder{slot.m_sName, slot.m_nCreationTime});
    }
    // The :: is needed here as well, since the plain name would find this method and recurse.
    bool DeleteSaveSlot(const CQorString& slot) override { return ::DeleteSaveSlot(slot); }
    // Tests a slot in two stages. The thumbnail is read only to see that it can be, and its bytes
    // are dropped; a 1 or 2 from there ends the check. Otherwise the result is the archive's own
    // code, from the call that UnpackSaveSlot makes with 1 instead of 0.
    int32_t CheckSaveSlot(const CQorString& slot) override
    {
        std::vector<uint8_t> image;
        if (const int32_t result = ReadSlotThumbnail(slot, image); result != 0)
            return result;
        return ExtractSaveGameArchive(slot, 0);
    }
    bool UnpackSaveSlot(const CQorString& slot) override { return ExtractSaveGameArchive(slot, 1) == SAVEARCHIVE_OK; }
    // Unpacks the slot first and then reads save.sav from the in-progress folder under SCRATCH:.
    // The unpacked files are not removed here, whether or not the read succeeds.
    bool ReadMasterSaveValues(const CQorString& slot, CMasterSaveValues& out) override
    {
        if (!UnpackSaveSlot(slot) || !g_pQorBase)
            return false;
        CQorString aliasPath;
        aliasPath.Format("SCRATCH:\\%s\\save.sav", kInProgressFolderName);
        const CQorString path = g_pQorBase->GetAliasList()->ResolveFileName(aliasPath, 0xFFFF);
        CResGFF gff;
        CResStruct top, player, stats, focus;
        // Each struct is looked up inside the one before it: top level, PlayerCreature, Stats,
        // Focus. The || chain stops at the first failure, so no lookup uses a struct that was not
        // found, and out is still unwritten when false is returned.
        if (gff.GetFileData(path) != GFF_FILEDATA_OK || !gff.GetTopLevelStruct(&top) ||
            !gff.GetStructField(&player, &top, "PlayerCreature") || !gff.GetStructField(&stats, &player, "Stats") ||
            !gff.GetStructField(&focus, &stats, "Focus"))
            return false;
        // From here on a missing field is not an error: the success pointer is null and the last
        // argument stands in for the value.
        out.nBody = gff.ReadFieldDword(&stats, "Body", nullptr, 0);
        out.nHealthBase = gff.ReadFieldDword(&stats, "HealthBase", nullptr, 0);
        out.nSpirit = gff.ReadFieldDword(&stats, "Spirit", nullptr, 0);
        out.nChiBase = gff.ReadFieldDword(&stats, "ChiBase", nullptr, 0);
        out.nMind = gff.ReadFieldDword(&stats, "Mind", nullptr, 0);
        // Adding 0.5 before the cast rounds to the nearest whole number: 99.6 becomes 100.1 and
        // then 100, while 100.4 becomes 100.9 and also 100. This holds for values of zero and
        // above, as the cast cuts towards zero.
        out.nFocus = int32_t(gff.ReadFieldFloat(&focus, "STAT_MAX", nullptr, 0.0f) + 0.5f);
        // A missing alignment reads as 127, unlike the other fields, which fall back to 0.
        out.nAlignment = gff.ReadFieldInt(&stats, "Alignment", nullptr, 127);
        out.nGold = gff.ReadFieldDword(&stats, "Gold", nullptr, 0);
        out.nOrigAppearance = gff.ReadFieldInt(&player, "PlayerOrigApp", nullptr, 0);
        return true;
    }
    // Copies the slot's picture into SCRATCH: so that the GUI can show it under one fixed resource
    // name. The steps must keep their order: write the file, list the folder again, then drop the
    // old texture.
    bool ExtractSaveThumbnail(const CQorString& slot) override
    {
        std::vector<uint8_t> image;
        if (ReadSlotThumbnail(slot, image) != 0 || !g_pQorBase || !g_pResMan)
            return false;
        CQorString path;
        std::string file;
        if (!g_pQorBase->GetAliasList()->ResolveFileName(CQorString("SCRATCH:") + kSaveImageFileName, kResTypeInvalid,
                                                         path) ||
            !ResolvePlatformPath(path.CStr(), file, true))
            return false;
        {
            // The inner block closes the stream, and so flushes it, before the folder is listed
            // again. If the open fails, the write does nothing and the stream stays in its failed
            // state, so the one test below covers both.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
            if (!out)
                return false;
        }
        // Listed again, so "SaveImage" resolves to the copy just written; the picture of the slot shown
        // before goes, and the new one is read without mipmaps.
        g_pResMan->AddDirectory("SCRATCH:");
        // Switched on just around the next call and then off, so that other textures are not
        // affected. It ends as off whatever it was before.
        SetNoMipmapTextures(true);
        UntrackGuiTextureByName("SaveImage");
        SetNoMipmapTextures(false);
        return true;
    }
    bool IsPlayerAlive() override
    {
        CPlayerCreature* player = Campaign() ? Campaign()->GetPlayerCreature() : nullptr;
        // A dying player already counts as not alive, and so does having no campaign or no player
        // creature.
        return player && !player->HasStatus(CCreature::kStatusDying) && !player->HasStatus(CCreature::kStatusDead);
    }
    bool GetPlayerAlignment(int32_t& out) override
    {
        CPlayerCreature* player = Campaign() ? Campaign()->GetPlayerCreature() : nullptr;
        if (!player)
            return false;
        out = player->m_nAlignment;
        return true;
    }
    // Takes a snapshot of the player for the record page: later changes to the creature do not
    // show until it is called again. When there is no player, out is left as it was, so the caller
    // must check the result.
    bool ReadPlayerRecord(CPlayerRecordValues& out) override
    {
        CPlayerCreature* player = Campaign() ? Campaign()->GetPlayerCreature() : nullptr;
        if (!player)
            return false;
        out.sName = player->GetFullName();
        out.nBody = player->GetBody();
        out.nMind = player->GetMind();
        out.nSpirit = player->GetSpirit();
        out.fHealth = player->GetHealthValue();
        out.nHealthBase = player->GetHealthBase();
        out.fFocus = player->GetFocus();
        out.fFocusMax = player->m_FocusMeter.GetMaximum();
        out.fChi = player->GetChi();
        out.nChiBase = player->GetChiBase();
        out.nLevel = player->m_nLevel;
        out.nExperience = player->GetExperience();
        out.nMoney = player->GetMoney();
        out.nAlignment = player->m_nAlignment;
        out.nUnassignedPoints = player->m_nUnassignedPts;
        out.bInCombat = player->m_bInCombat != 0;
        out.bPolymorphed = player->m_bPolymorphed != 0;
        out.bCanLevelUp = player->CanLevelUp();
        out.sModel = CQorString(player->GetRecordModelName().CStr());
        return true;
    }
    bool GetExperienceForLevel(int32_t level, uint32_t& out) override
    {
        if (g_pRules == nullptr)
            return false;
        // Experience is counted unsigned; the value past the table stays the largest signed one.
        out = uint32_t(g_pRules->GetExperienceForLevel(level));
        return true;
    }
    bool IsMiniGameUnlocked(int32_t group) override { return Options() && Options()->IsMiniGameUnlocked(group); }
    // -1 marks a missing options object, here and in GetMiniGameUnlockedSlot.
    int32_t GetMiniGameHighScore(int32_t mission) override { return Options() ? Options()->GetHighScore(mission) : -1; }
    int32_t GetMiniGameUnlockedSlot(int32_t index) override { return Options() ? Options()->GetUnlocked(index) : -1; }
    void DestroyMiniGame() override
    {
        if (Campaign())
            Campaign()->EndMiniGame();
    }
    void ResetActivePort() override
    {
        if (g_pAppBase)
            g_pAppBase->m_Input.ResetActivePort(0, 0);
    }
    void RequestMiniGameLaunch(int32_t mission, const int32_t carried[3]) override
    {
        // Chosen by number from the menus: no game in progress to save, and flag B marks the mission as
        // given rather than drawn from a group.
        ::RequestMiniGameLaunch(mission, "", "", 0, -1, 1, carried[0], carried[1], carried[2]);
    }
    int32_t SaveGameToSlot(const CQorString& name) override
    {
        return Campaign() ? Campaign()->SaveGame(name, 0) : 0;
    }
    CQorString GetSlotDetailText() override { return Campaign() ? Campaign()->GetSlotDetailText() : CQorString(); }
    uint64_t GetFreeDiskBytes() override
    {
        ULARGE_INTEGER free{};
        // Measures the drive of the current directory. The first output of GetDiskFreeSpaceExA is
        // the space available to the calling user, which disk quotas can make smaller than the
        // total free space. A failed query returns 0 and so looks like a full disk.
        return GetDiskFreeSpaceExA(".", &free, nullptr, nullptr) ? uint64_t(free.QuadPart) : 0;
    }
    bool IsPlayerInCombat() override
    {
        CPlayerCreature* player = Campaign() ? Campaign()->GetPlayerCreature() : nullptr;
        return player && player->m_bInCombat;
    }
    void PauseAllSounds() override
    {
        if (g_pSound)
            g_pSound->PauseAll(true);
    }
    void ResumeAllSounds() override
    {
        if (g_pSound)
            g_pSound->ResumeAll();
    }
    int32_t PlayLoadMovie() override { return Campaign() ? Campaign()->PlayPendingLoadMovie() : -1; }
    CQorString UpdateMRUSaveGame() override
    {
        if (!Campaign())
            return CQorString();
        // The name must be read after this call, so that the caller gets the refreshed one.
        Campaign()->UpdateMRUSaveGame(nullptr);
        return Campaign()->m_sMRUSaveName;
    }
    int32_t GetDeathMessageStrRef() override { return Campaign() ? Campaign()->m_nDeathMessageStrRef : -1; }
    // ---- The option pages
    COptionSettings GetOptionSettings() override
    {
        // Without an options object the caller gets the struct just as its own initialisation
        // leaves it.
        COptionSettings out;
        if (CGameOptions* options = Options())
        {
            out.nEffectsVolume = int32_t(options->m_nEffectsVolume);
            out.nMusicVolume = int32_t(options->m_nMusicVolume);
            out.nMovieVolume = int32_t(options->m_nMovieVolume);
            out.nVoiceVolume = int32_t(options->m_nVoiceVolume);
            out.fBrightness = options->m_fBrightness;
            out.nCombatDifficulty = options->m_nCombatDifficulty;
            out.nMinigameDifficulty = options->m_nMinigameDifficulty;
            out.nSubtitles = options->m_nSubtitles;
            out.bRumble = options->m_bRumble;
            out.bGore = options->m_bGore;
        }
        return out;
    }
    // Stores the four values in the options only. What is heard changes through SetSoundVolume,
    // and the options are written out by SaveOptions, so a page that changes a volume needs those
    // calls as well.
    void SetOptionVolumes(int32_t effects, int32_t music, int32_t movie, int32_t voice) override
    {
        if (CGameOptions* options = Options())
        {
            options->m_nEffectsVolume = uint32_t(effects);
            options->m_nMusicVolume = uint32_t(music);
            options->m_nMovieVolume = uint32_t(movie);
            options->m_nVoiceVolume = uint32_t(voice);
        }
    }
    void SetOptionBrightness(float brightness) override
    {
        if (Options())
            Options()->m_fBrightness = brightness;
    }
    void SetOptionFeedback(int32_t rumble, int32_t gore, int32_t subtitles) override
    {
        if (CGameOptions* options = Options())
        {
            options->m_bRumble = rumble;
            options->m_bGore = gore;
            options->m_nSubtitles = subtitles;
        }
    }
    void SetCombatDifficulty(int32_t value) override
    {
        if (Options())
            Options()->SetCombatDifficulty(value);
    }
    void SetMinigameDifficulty(int32_t value) override
    {
        if (Options())
            Options()->SetMinigameDifficulty(value);
    }
    // This lower limit belongs to the campaign, while the difficulty set by SetCombatDifficulty
    // belongs to the options. With no game loaded it is dropped.
    void SetMinCombatDifficulty(int32_t value) override
    {
        if (Campaign())
            Campaign()->SetMinCombatDifficulty(uint32_t(value));
    }
    bool IsVeskMasterGame() override { return g_pAppBase && g_pAppBase->m_bDifficulty3; }
    void GetInputOptions(int32_t out[7]) override
    {
        if (!g_pAppBase)
            return CFrontEndHost::GetInputOptions(out);
        const CInputBindings& bindings = g_pAppBase->m_Input.GetBindings(0);
        // The compiler does not enforce the 7 in the parameter, which is really a plain pointer.
        // The loop runs to kOptionCount, so the caller's array must hold at least that many
        // values; the same goes for ApplyInputOptions.
        for (int i = 0; i < CInputBindings::kOptionCount; ++i)
            out[i] = bindings.GetInputOption(i);
    }
    void ApplyInputOptions(const int32_t values[7]) override
    {
        if (!g_pAppBase)
            return CFrontEndHost::ApplyInputOptions(values);
        CInputBindings& bindings = g_pAppBase->m_Input.GetBindings(0);
        for (int i = 0; i < CInputBindings::kOptionCount; ++i)
            bindings.SetInputOption(i, values[i]);
        // Saved once, after all the values are in place. The setters for the game options, by
        // contrast, leave saving to SaveOptions.
        bindings.Save();
    }
    // Acts on the live camera alone and stores nothing in the options. The player, its camera
    // manager and the player camera can each be missing, and then the value is dropped.
    void SetPlayerCameraOption(int32_t value) override
    {
        CPlayerCreature* player = Campaign() ? Campaign()->GetPlayerCreature() : nullptr;
        if (player && player->m_pCameraManager)
            if (CBehaviorPlayerCamera* camera = player->m_pCameraManager->GetPlayerCamera())
                camera->SetFollowOption(float(value));
    }
    void FlushGuiInput() override
    {
        if (!g_pAppBase)
            return;
        // Both results are thrown away; the reads are made only for their effect on the input
        // state.
        g_pAppBase->m_Input.GetGUIInput(-1);
        g_pAppBase->m_Input.GetGUIInput(-1);
    }
    void SetSoundVolume(int32_t channel, float volume) override
    {
        if (!g_pSound)
            return;
        switch (channel)
        {
        case kSoundEffects:
            g_pSound->SetEffectsVolume(volume);
            break;
        case kSoundMusic:
            g_pSound->SetMusicVolume(volume);
            break;
        case kSoundSlider:
            g_pSound->SetSliderVolume(volume);
            break;
        case kSoundDialog:
            g_pSound->SetDialogVolume(volume);
            break;
        // An unknown channel is ignored and leaves every volume as it was.
        default:
            break;
        }
    }
    bool IsEnviroFX() override { return g_pSound ? g_pSound->IsEnviroFX() : CFrontEndHost::IsEnviroFX(); }
    void SetEnviroFX(bool on) override
    {
        if (g_pSound)
            g_pSound->SetEnviroFX(on);
        // The base class is told in either case, because IsEnviroFX falls back on it while there
        // is no sound object.
        CFrontEndHost::SetEnviroFX(on);
    }
    void PostReturnRequest(int32_t loadScreenRow, int32_t hintStrRef, bool toMiniGameList) override
    {
        if (!g_pAppBase)
            return;
        auto* request = new CAppRequest(CAppRequest::kReturn);
        request->m_nLoadScreenRow = loadScreenRow;
        request->m_nLoadHintStrRef = hintStrRef;
        // Tells the receiver of the kReturn request whether the minigame list is wanted, as 0 or
        // 1.
        request->m_bToMiniGameList = toMiniGameList ? 1 : 0;
        g_pAppBase->SetPendingRequest(request);
    }
    bool HasMiniGameMission() override { return Campaign() && Campaign()->GetMiniGame(); }
    bool IsMiniGameEndFlagSet() override
    {
        // Flag B marks a mission chosen from the minigame list, where quitting returns.
        return Campaign() && Campaign()->GetMiniGame() && Campaign()->GetMiniGame()->IsFromList();
    }
    // Only raises a flag on the running minigame; ending it is a separate step, which
    // DestroyMiniGame passes to the campaign.
    void MarkMiniGameQuitting() override
    {
        if (Campaign() && Campaign()->GetMiniGame())
            Campaign()->GetMiniGame()->m_bQuitRequested = 1;
    }

private:
    // Null without an application object or without its options, so callers test the result just
    // as they do with Campaign().
    static CGameOptions* Options() { return g_pAppBase ? g_pAppBase->m_pOptions : nullptr; }
};

// Static storage keeps the object alive until the program ends, so the pointer handed out below
// stays valid.
CAppFrontEndHost s_Host;

} // namespace

// Has to run before the front end needs the real game behind its host. Calling it again passes the
// same pointer.
void InstallFrontEndHost()
{
    SetFrontEndHost(&s_Host);
}
