// The catalogue of known game controllers: the 44 objects of the joystick state and their generic
// names, the 20 controller functions, and the 16 controller models with their default function layout and
// button labels.
//
// A controller object is addressed two ways: by its byte offset in the joystick state (what a profile
// stores and the device mapping reads) and by its index 0..43 (what names and labels are kept by).
// Offsets 0..44 in steps of 4 are indices 0..11 (six axes, two sliders, four hats); offsets 48..79 are the
// 32 buttons, indices 12..43.
#pragma once

#include <cstdint>

namespace ControllerProfiles
{

constexpr int kObjectCount = 44;
constexpr int kFunctionCount = 20;
constexpr int kProfileCount = 16;
constexpr int kLabelCount = 21;
// The profile every controller falls back to when its product name is not in the catalogue.
constexpr int kGenericProfile = 0;

// Controller functions, by number.
enum EFunction : int
{
    kMoveX = 0,
    kMoveY = 1,
    kLookX = 2,
    kLookY = 3,
    kMenu = 4,
    kCombatPause = 5,
    kDpadUp = 6,
    kDpadDown = 7,
    kDpadLeft = 8,
    kDpadRight = 9,
    kAttack = 10,
    kBlock = 11,
    kStrongAttack = 12,
    kFocus = 13,
    kChiStrike = 14,
    kChiHeal = 15,
    kTargetLeft = 16,
    kTargetRight = 17,
    kNoTarget = 18,
    kFreeLook = 19,
};

// Object index of a joystick-state offset; 0 for an offset that is no object's.
int ObjectIndexFromOffset(int offset);
// Joystick-state offset of object index 0..43; -1 outside.
int OffsetFromObjectIndex(int index);

// "Left StickX" .. "Button 32" and their string references 130596..130639; null / -1 outside 0..43.
const char* GetGenericObjectName(int index);
int32_t GetGenericObjectStrRef(int index);
// The object index whose generic name equals `name` without regard to case; -1 when none.
int FindGenericObject(const char* name);

// "Movement L/R" .. "Free Look" and their string references; null / -1 outside 0..19.
const char* GetFunctionName(int function);
int32_t GetFunctionStrRef(int function);

// The further button labels "A" .. "T4" and their string references 130700..130720; null / -1 outside.
const char* GetLabel(int index);
int32_t GetLabelStrRef(int index);

// The product name a profile matches; null outside 0..15.
const char* GetProfileName(int profile);
// The profile whose product name equals `productName` without regard to case; -1 when none does.
int FindProfile(const char* productName);
// The offset a profile gives a function; -1 outside the catalogue.
int GetProfileOffset(int profile, int function);
// A profile's label for object index 0..43: "" when it has none (and outside the catalogue).
const char* GetProfileLabel(int profile, int index);

} // namespace ControllerProfiles
