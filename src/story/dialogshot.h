// Dialog shots: where the cutscene camera stands for one line of a conversation.
//
// The shot itself is CBehaviorCutsceneCamera::DialogShot (story/cutscenecamera.h, carried out in
// dialogshot.cpp): it picks which of the two characters is framed, from which side of the line between them,
// how close and at what angle, puts the camera there at once, aims it, checks that the characters can be
// seen and falls back to a safe shot when they cannot. Consecutive shots of one pair keep the camera on one
// side of their line and vary the framing through a cycling counter that each conversation seeds with the
// hash of its name.
//
// Conversations reach it through their camera scripts ("ScriptCamEntry", "ScriptCamReplies"), whose
// dialog-shot commands call PlayerDialogShot.
#pragma once

#include "base/objectid.h"

#include <cstdint>

// The hash of a conversation's name that seeds its shot counter: the sum of each character times
// (10^i + 1), i counting from 0, wrapping in 32 bits. An empty name hashes as "WTFOMGLOL!!!11ONE!".
uint32_t DialogShotNameHash(const char* name);

// The shot counter at a conversation's first shot: the magnitude of counter + hash, wrapping in 32 bits (a
// sum of exactly 0x80000000 stays so, read back as the smallest int).
int32_t DialogShotSeedCounter(int32_t counter, uint32_t hash);

// The dialog shot of the player's cutscene camera while a cutscene runs; 0 (nothing done) outside a
// cutscene or without the camera. Codes are bytes, 'c' for the automatic choice; speaker and listener default
// to those of the conversation that holds the camera.
int32_t PlayerDialogShot(char type, char size, char sideOffset, float height, bool reverse,
                         uint32_t speakerId = kInvalidObjectId, uint32_t listenerId = kInvalidObjectId,
                         bool useCameraHook = false, int32_t sideOverride = 0);
