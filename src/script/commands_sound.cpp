// Sounds, sound objects, music and movies.
//
// Without the sound manager (no audio, or before it exists) the commands do nothing and the music getter
// answers 0.
#include "script/commands.h"

#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/gameobject.h"
#include "objects/gameobject_soundsource.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "script/virtualmachinecommands.h"
#include "sound/qormovieplayer.h"
#include "sound/qorsound.h"
#include "world/area.h"
#include "world/soundobject.h"

namespace soundcmd
{

// These numbers tie a script's command to its handler: InstallSoundCommands binds each one, and a
// handler bound to several receives the number back as its command argument to choose the branch.
// A number newly bound to a shared handler without a case of its own falls into that handler's
// default or else branch.
enum : int32_t
{
    CMD_PLAY_SOUND_CUE = 46,
    CMD_PLAY_CALLER_SOUND = 47,
    CMD_PLAY_SOUND_CUE_AT = 48,
    CMD_PLAY_CALLER_POSITIONAL_SOUND = 79,
    CMD_PLAY_SOUND_OBJECT = 413,
    CMD_STOP_SOUND_OBJECT = 414,
    CMD_SET_SOUND_OBJECT_POSITION = 416,
    CMD_SET_ALL_SOUNDS_PAUSED = 425,
    CMD_SET_SOUND_SET_CUE_MASK = 426,
    CMD_SET_MUSIC_LOCKED = 427,
    CMD_REQUEST_MUSIC = 428,
    CMD_GET_CURRENT_MUSIC_TRACK = 429,
    CMD_SET_AREA_MUSIC = 430,
    CMD_PLAY_NAMED_CUE = 431,
    CMD_PLAY_MOVIE = 733,
    CMD_PAUSE_MOVIE = 737,
    CMD_STOP_MOVIE = 738,
    CMD_PLAY_MOVIE_SECOND = 739,
};

// Commands 46, 47, 79 and 431: (string cue). A one-shot cue; of the caller (47, 79: when the caller names an
// object with a sound source, whatever the valid-caller flag says); or the named entry of the cue list (431).
int32_t ExecuteCommandPlayCue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CQorString cue;
    // The cue is popped before anything else is tested, so the script's argument leaves the stack
    // even when no sound can be played.
    if (commands.GetVirtualMachine()->PopString(cue) == 0)
        return VM_ERROR_POP_FAILED;
    switch (command)
    {
    case CMD_PLAY_SOUND_CUE:
        if (g_pSound != nullptr)
            g_pSound->PlayOneShotCueByName(cue.CStr(), -1);
        break;
    case CMD_PLAY_NAMED_CUE:
        if (g_pSound != nullptr)
            g_pSound->PlayNamedCue(cue.CStr());
        break;
    // Commands 47 and 79 land here. The caller is looked up by id on each call, and one that is
    // not found or has no sound source ends the command with 0, not with an error.
    default:
    {
        CGameObject* pCaller = GameObjectServices::FindObject(commands.oidObjectRunScript);
        if (pCaller == nullptr || !pCaller->HasSoundSource())
            break;
        // 47 plays the cue as a one-shot on the caller's sound source; 79, the only other command
        // to get here, hands the name to the style switch sound instead.
        if (command == CMD_PLAY_CALLER_SOUND)
            pCaller->SoundSource_PlayOneShotCue(cue.CStr(), -1);
        else
            pCaller->SoundSource_PlayStyleSwitchSound(cue);
        break;
    }
    }
    return 0;
}

// Command 48: (string cue, vector position).
int32_t ExecuteCommandPlaySoundCueAt(CVirtualMachineCommands& commands, int32_t /*command*/,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString cue;
    Vector position;
    // Arguments come off in the order the script lists them, cue first; a failed pop stops the
    // chain, so the position is not touched after it.
    if (vm.PopString(cue) == 0 || vm.PopVector(position) == 0)
        return VM_ERROR_POP_FAILED;
    if (g_pSound != nullptr)
        g_pSound->PlayOneShotCueAt(cue.CStr(), position, -1);
    return 0;
}

// Commands 413, 414 (object sound object) and 416 (object sound object, vector position). Anything but a
// sound object is left alone.
int32_t ExecuteCommandSoundObject(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = 0;
    Vector position;
    // Only 416 carries a position. For 413 and 414 the command test fails first and PopVector is
    // never called, since it would ask the stack for values those commands were not given.
    if (vm.PopObject(objectId) == 0 || (command == CMD_SET_SOUND_OBJECT_POSITION && vm.PopVector(position) == 0))
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    // A missing object and an object of another kind both end up as null here, so the single test
    // below covers the two cases.
    CSoundObject* pSound = pObject != nullptr ? pObject->AsSoundObject() : nullptr;
    if (pSound == nullptr)
        return 0;
    if (command == CMD_PLAY_SOUND_OBJECT)
        pSound->Activate();
    else if (command == CMD_STOP_SOUND_OBJECT)
        pSound->StopSound();
    else
        pSound->SetPosition(position, 0);
    return 0;
}

// Commands 425, 427, 428 and 430: (int). Pausing nests: each pause needs its own resume.
int32_t ExecuteCommandSoundInt(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    int32_t value = 0;
    if (commands.GetVirtualMachine()->PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    // Area music is set on the area, not through the sound manager, so this case comes before the
    // manager test: 430 still reaches the active area when there is no audio.
    if (command == CMD_SET_AREA_MUSIC)
    {
        // The track is cut to 16 signed bits: 300 stays 300, but 40000 arrives as -25536.
        if (CArea* pArea = GameObjectServices::GetActiveArea())
            pArea->SetCurrentMusic(int16_t(value));
        return 0;
    }
    if (g_pSound == nullptr)
        return 0;
    switch (command)
    {
    case CMD_SET_ALL_SOUNDS_PAUSED:
        // Any value other than 0 pauses, negative ones included.
        if (value != 0)
            g_pSound->PauseAll(true);
        else
            g_pSound->ResumeAll();
        break;
    case CMD_SET_MUSIC_LOCKED:
        // The script's number is stored as it is, not reduced to 0 or 1.
        g_pSound->m_nMusicLock = value;
        break;
    default:
        // Command 428. The track is cut to 16 unsigned bits here, unlike the signed cut for 430:
        // -1 is requested as 65535 and 70000 as 4464.
        g_pSound->RequestMusic(uint16_t(value), 0, 0);
        break;
    }
    return 0;
}

// Command 429: () -> int. The track playing now.
int32_t ExecuteCommandGetCurrentMusicTrack(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    const int32_t track = g_pSound != nullptr ? g_pSound->GetCurrentTrack() : 0;
    return commands.GetVirtualMachine()->PushInteger(track) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// Accepts null, so callers can pass an empty creature slot or a failed AsCreature straight in; a
// creature without a sound source is skipped as well.
void SetCreatureCueMask(CCreature* pCreature, int32_t mask)
{
    if (CGameObject_SoundSource* pSource = pCreature != nullptr ? pCreature->GetSoundSource() : nullptr)
        pSource->SetCueMask(mask);
}

// Command 426: (int mask, object creature). The creature's sound-set mask; for the invalid id every creature
// of the active area and the player.
int32_t ExecuteCommandSetSoundSetCueMask(CVirtualMachineCommands& commands, int32_t /*command*/,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t mask = 0;
    uint32_t objectId = 0;
    if (vm.PopInteger(mask) == 0 || vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    // An id that is valid but finds no object, or one that is no creature, changes nothing; it
    // does not widen to the whole area.
    if (objectId != OBJECT_INVALID)
    {
        CGameObject* pObject = GameObjectServices::FindObject(objectId);
        SetCreatureCueMask(pObject != nullptr ? pObject->AsCreature() : nullptr, mask);
        return 0;
    }
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (const CArea* pArea = GameObjectServices::GetActiveArea())
    {
        // One index runs over static and dynamic creatures together: with 3 static and 5 dynamic
        // ones, i goes from 0 to 7.
        const int32_t slots = pArea->GetStaticCreatureCount() + pArea->GetDynamicCreatureCount();
        for (int32_t i = 0; i < slots; ++i)
        {
            CCreature* pCreature = pArea->GetCreatureSlot(i);
            // The player is left out here because the call after the loop sets the mask, so it is
            // set once whether or not the player holds a slot in the area.
            if (pCreature != pPlayer)
                SetCreatureCueMask(pCreature, mask);
        }
    }
    // This stands outside the area test, so the player gets the mask even when no area is active.
    SetCreatureCueMask(pPlayer, mask);
    return 0;
}

// Commands 733 and 739: (string movie [, string second movie]). The movie behind the loading screen.
int32_t ExecuteCommandPlayMovie(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString movie;
    CQorString second;
    // The argument count, not the command number, decides whether a second name is popped; with
    // one argument it stays empty and is passed on that way.
    if (vm.PopString(movie) == 0 || (argumentCount >= 2 && vm.PopString(second) == 0))
        return VM_ERROR_POP_FAILED;
    if (IApplication* pApp = GameObjectServices::GetApplication())
        pApp->PlayMovieWithLoadingScreen(movie, second);
    return 0;
}

// Commands 737 and 738: the movie playing pauses or stops.
int32_t ExecuteCommandMovieControl(CVirtualMachineCommands& /*commands*/, int32_t command, int32_t /*argumentCount*/)
{
    IApplication* pApp = GameObjectServices::GetApplication();
    // Without an application or a movie player both commands succeed and do nothing.
    CQorMoviePlayer* pPlayer = pApp != nullptr ? pApp->GetMoviePlayer() : nullptr;
    if (pPlayer == nullptr)
        return 0;
    if (command == CMD_PAUSE_MOVIE)
        pPlayer->Pause();
    else
        pPlayer->Stop();
    return 0;
}

} // namespace soundcmd

using namespace soundcmd;

void InstallSoundCommands(CScriptCommandTable& table)
{
    table.Install(CMD_PLAY_SOUND_CUE, "PlaySoundCue", ExecuteCommandPlayCue);
    table.Install(CMD_PLAY_CALLER_SOUND, "PlayCallerSound", ExecuteCommandPlayCue);
    table.Install(CMD_PLAY_SOUND_CUE_AT, "PlaySoundCueAt", ExecuteCommandPlaySoundCueAt);
    table.Install(CMD_PLAY_CALLER_POSITIONAL_SOUND, "PlayCallerPositionalSound", ExecuteCommandPlayCue);
    table.Install(CMD_PLAY_NAMED_CUE, "PlayNamedCue", ExecuteCommandPlayCue);
    table.Install(CMD_PLAY_SOUND_OBJECT, "PlaySoundObject", ExecuteCommandSoundObject);
    table.Install(CMD_STOP_SOUND_OBJECT, "StopSoundObject", ExecuteCommandSoundObject);
    table.Install(CMD_SET_SOUND_OBJECT_POSITION, "SetSoundObjectPosition", ExecuteCommandSoundObject);
    table.Install(CMD_SET_ALL_SOUNDS_PAUSED, "SetAllSoundsPaused", ExecuteCommandSoundInt);
    table.Install(CMD_SET_MUSIC_LOCKED, "SetMusicLocked", ExecuteCommandSoundInt);
    table.Install(CMD_REQUEST_MUSIC, "RequestMusic", ExecuteCommandSoundInt);
    table.Install(CMD_SET_AREA_MUSIC, "SetAreaMusic", ExecuteCommandSoundInt);
    table.Install(CMD_GET_CURRENT_MUSIC_TRACK, "GetCurrentMusicTrack", ExecuteCommandGetCurrentMusicTrack);
    table.Install(CMD_SET_SOUND_SET_CUE_MASK, "SetSoundSetCueMask", ExecuteCommandSetSoundSetCueMask);
    table.Install(CMD_PLAY_MOVIE, "PlayMovie", ExecuteCommandPlayMovie);
    // 733 and 739 share name and handler, so either number takes one movie or two.
    table.Install(CMD_PLAY_MOVIE_SECOND, "PlayMovie", ExecuteCommandPlayMovie);
    table.Install(CMD_PAUSE_MOVIE, "PauseMovie", ExecuteCommandMovieControl);
    table.Install(CMD_STOP_MOVIE, "StopMovie", ExecuteCommandMovieControl);
}
