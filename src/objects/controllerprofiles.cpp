/*
 * Turns controller numbers into names, string references and layout offsets, and turns object and
 * product names back into numbers. The lookups chain: FindProfile gives a profile,
 * GetProfileOffset the byte offset it assigns to a function, and ObjectIndexFromOffset the object
 * index by which the generic name or the profile's own label is found. The tables are compile-time
 * constants and no function keeps state, so calls may come in any order. An entry's position in
 * its table is its number, so inserting or reordering entries changes what the lookups answer.
 */
#include "objects/controllerprofiles.h"

#include "platform/crt/crt.h"

namespace ControllerProfiles
{
namespace
{

// Indexed by object index, so 21 is "Button 10". An entry left out would be a null pointer, which
// FindGenericObject would pass to stricmp.
constexpr const char* kGenericObjectNames[kObjectCount] = {
    "Left StickX",  "Left StickY",   "Left StickZ", "Right StickX", "Right StickY", "Right StickZ",
    "First Slider", "Second Slider", "Hat 1",       "Hat 2",        "Hat 3",        "Hat 4",
    "Button 1",     "Button 2",      "Button 3",    "Button 4",     "Button 5",     "Button 6",
    "Button 7",     "Button 8",      "Button 9",    "Button 10",    "Button 11",    "Button 12",
    "Button 13",    "Button 14",     "Button 15",   "Button 16",    "Button 17",    "Button 18",
    "Button 19",    "Button 20",     "Button 21",   "Button 22",    "Button 23",    "Button 24",
    "Button 25",    "Button 26",     "Button 27",   "Button 28",    "Button 29",    "Button 30",
    "Button 31",    "Button 32",
};
// References run in table order, index 43 giving 130639, so reordering the names would pair them
// with the wrong strings.
constexpr int32_t kFirstObjectStrRef = 130596;

struct FunctionInfo
{
    const char* name;
    int32_t strRef;
};
// In EFunction order. The references follow no sequence, so each is stored instead of being
// computed from the function number.
constexpr FunctionInfo kFunctions[kFunctionCount] = {
    {"Movement L/R", 130640},  {"Movement U/D", 130641},
    {"Look L/R", 130642},      {"Look U/D", 130643},
    {"Menu", 27661},           {"Combat Pause", 130565},
    {"Fight Style 1", 130573}, {"Fight Style 2", 130574},
    {"Fight Style 3", 130575}, {"Fight Style 4", 130576},
    {"Attack", 130560},        {"Block", 235},
    {"Strong Attack", 130561}, {"Focus", 237},
    {"Chi Strike", 236},       {"Chi Heal", 378},
    {"Target Left", 184},      {"Target Right", 177},
    {"No Target", 130568},     {"Free Look", 130567},
};

constexpr const char* kLabels[kLabelCount] = {"A",
                                              "B",
                                              "C",
                                              "X",
                                              "Y",
                                              "Z",
                                              "Left Button",
                                              "Right Button",
                                              "Left Trigger",
                                              "Right Trigger",
                                              "Left Stick",
                                              "Right Stick",
                                              "Back",
                                              "Start",
                                              "ESC",
                                              "MOUSE",
                                              "ENTER",
                                              "T1",
                                              "T2",
                                              "T3",
                                              "T4"};
// Label n has reference 130700 + n: "T4", index 20, gives 130720.
constexpr int32_t kFirstLabelStrRef = 130700;

struct Profile
{
    const char* productName;
    // One joystick-state byte offset per EFunction number; the largest valid one, 79, fits a
    // signed byte. Functions may share an offset: profile 0 puts all four d-pad directions on 32,
    // the first hat, and the table does not record which direction is meant.
    int8_t offsets[kFunctionCount];
};
// Product names as the devices report them; the trailing blanks of profile 7 are part of its name.
constexpr Profile kProfiles[kProfileCount] = {
    {"Unknown Controller", {0, 4, 8, 20, 58, 59, 32, 32, 32, 32, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57}},
    {"Logitech Dual Action", {0, 4, 8, 20, 57, 56, 32, 32, 32, 32, 49, 48, 50, 51, 52, 53, 54, 55, 58, 59}},
    {"AxisPad", {0, 4, 8, 20, 59, 58, 32, 32, 32, 32, 50, 48, 51, 49, 52, 53, 54, 55, 56, 57}},
    {"GGE908 PC Recoil Pad", {0, 4, 20, 8, 57, 56, 32, 32, 32, 32, 50, 51, 49, 48, 52, 53, 54, 55, 58, 59}},
    {"Game Elements Wireless Controller",
     {0, 4, 20, 8, 57, 56, 32, 32, 32, 32, 50, 51, 49, 48, 52, 53, 54, 55, 58, 59}},
    {"Logitech Cordless RumblePad 2",
     {0, 4, 8, 20, 57, 56, 32, 32, 32, 32, 49, 48, 50, 51, 52, 53, 54, 55, 58, 59}},
    {"Logitech RumblePad 2 USB",
     {0, 4, 8, 20, 57, 56, 32, 32, 32, 32, 49, 50, 48, 51, 52, 53, 54, 55, 58, 59}},
    {"Eliminator AfterShock   ",
     {0, 4, 20, 8, 57, 56, 12, 12, 24, 24, 49, 50, 48, 51, 52, 53, 54, 55, 58, 59}},
    {"Thrustmaster FireStorm(TM) Dual Power Gamepad",
     {0, 4, 20, 24, 56, 53, 32, 32, 32, 32, 48, 50, 49, 51, 57, 58, 52, 54, 59, 60}},
    {"Logitech WingMan RumblePad USB",
     {0, 4, 20, 24, 56, 57, 32, 32, 32, 32, 48, 49, 51, 52, 53, 50, 54, 55, 59, 60}},
    {"Logitech Cordless RumblePad 2 USB",
     {0, 4, 8, 20, 57, 56, 32, 32, 32, 32, 49, 50, 48, 51, 52, 53, 54, 55, 58, 59}},
    {"XBOX 360 For Windows (Controller)",
     {0, 4, 12, 16, 55, 54, 32, 44, 40, 36, 48, 49, 50, 51, 53, 52, 58, 59, 56, 57}},
    {"Controller (XBOX 360 For Windows)",
     {0, 4, 12, 16, 55, 54, 32, 44, 40, 36, 48, 49, 50, 51, 53, 52, 58, 59, 56, 57}},
    {"WingMan RumblePad", {0, 4, 20, 24, 56, 57, 32, 32, 32, 32, 48, 49, 51, 52, 53, 50, 54, 55, 59, 60}},
    {"4 axis 13 button gamepad with hat switch",
     {0, 4, 20, 8, 58, 56, 32, 32, 32, 32, 48, 49, 50, 51, 54, 52, 53, 55, 60, 59}},
    {"2 axis 10 button gamepad",
     {0, 4, 20, 8, 57, 56, 32, 32, 32, 32, 48, 49, 50, 51, 54, 52, 53, 55, 60, 59}},
};

// A run of labels on consecutive objects of one profile.
struct LabelRun
{
    // Position in kProfiles; a profile inserted before it means changing this number too.
    int profile;
    // An object index, not a byte offset: 12 is the first button, at offset 48.
    int firstObject;
    // Must not exceed the length of the labels array, because GetProfileLabel relies on it as the
    // only upper bound.
    int count;
    const char* const* labels;
};
constexpr const char* kLetterLabels[] = {"A", "B", "C", "X", "Y", "Z"};
// Used from object 12 on. In profile 11 target left has offset 58, which is object 22, so it reads
// entry 10, "Left Trigger".
constexpr const char* kXboxLabels[] = {
    "A",    "B",     "X",          "Y",           "Left Button",  "Right Button",
    "Back", "Start", "Left Stick", "Right Stick", "Left Trigger", "Right Trigger"};
// Used from object 16 on, so "T3" names Button 5 and the last entry, "Left Stick", names Button 13
// (object 24).
constexpr const char* kThirteenButtonLabels[] = {"T3",    "T4",    "T1",          "T2",        "ESC",
                                                 "MOUSE", "ENTER", "Right Stick", "Left Stick"};
constexpr const char* kTenButtonLabels[] = {"T3", "T4", "T1", "T2", "ESC", "ENTER"};
// No profile has more than one run here; if two ever overlapped, GetProfileLabel would answer from
// the first.
constexpr LabelRun kLabelRuns[] = {
    {9, 12, 6, kLetterLabels}, {13, 12, 6, kLetterLabels},         {11, 12, 12, kXboxLabels},
    {12, 12, 12, kXboxLabels}, {14, 16, 9, kThirteenButtonLabels}, {15, 16, 6, kTenButtonLabels},
};

} // namespace

int ObjectIndexFromOffset(int offset)
{
    // Only the start of a four-byte object counts: 20 gives 5, while 22 falls through to 0.
    if (offset >= 0 && offset <= 44 && offset % 4 == 0)
        return offset / 4;
    // Buttons take one byte each and follow the twelve four-byte objects, so 57 gives 57 - 48 + 12
    // = 21.
    if (offset >= 48 && offset <= 79)
        return offset - 48 + 12;
    // Zero is also the index of "Left StickX", so a caller that must tell a bad offset from that
    // axis, such as the -1 of GetProfileOffset, has to test it beforehand.
    return 0;
}

int OffsetFromObjectIndex(int index)
{
    if (index < 0 || index >= kObjectCount)
        return -1;
    // Undoes ObjectIndexFromOffset: 11 gives 44, 12 gives 48 and 43 gives 79.
    return index < 12 ? index * 4 : 48 + (index - 12);
}

const char* GetGenericObjectName(int index)
{
    return index >= 0 && index < kObjectCount ? kGenericObjectNames[index] : nullptr;
}

int32_t GetGenericObjectStrRef(int index)
{
    return index >= 0 && index < kObjectCount ? kFirstObjectStrRef + index : -1;
}

int FindGenericObject(const char* name)
{
    // The comparison needs two real strings, so a null name is answered here as no match.
    if (!name)
        return -1;
    for (int i = 0; i < kObjectCount; i++)
        if (crt::stricmp(name, kGenericObjectNames[i]) == 0)
            return i;
    return -1;
}

const char* GetFunctionName(int function)
{
    return function >= 0 && function < kFunctionCount ? kFunctions[function].name : nullptr;
}

int32_t GetFunctionStrRef(int function)
{
    return function >= 0 && function < kFunctionCount ? kFunctions[function].strRef : -1;
}

const char* GetLabel(int index)
{
    return index >= 0 && index < kLabelCount ? kLabels[index] : nullptr;
}

int32_t GetLabelStrRef(int index)
{
    return index >= 0 && index < kLabelCount ? kFirstLabelStrRef + index : -1;
}

const char* GetProfileName(int profile)
{
    return profile >= 0 && profile < kProfileCount ? kProfiles[profile].productName : nullptr;
}

int FindProfile(const char* productName)
{
    if (!productName)
        return -1;
    // The whole name has to match, blanks included. Profiles 11 and 12 hold the same layout under
    // two differently ordered names, so either one finds it.
    for (int i = 0; i < kProfileCount; i++)
        if (crt::stricmp(productName, kProfiles[i].productName) == 0)
            return i;
    // An unknown product is not turned into kGenericProfile here; that choice is left to the
    // caller.
    return -1;
}

int GetProfileOffset(int profile, int function)
{
    // Both numbers are tested before the table is read. No stored offset is negative, so -1 cannot
    // be mistaken for one.
    if (profile < 0 || profile >= kProfileCount || function < 0 || function >= kFunctionCount)
        return -1;
    return kProfiles[profile].offsets[function];
}

const char* GetProfileLabel(int profile, int index)
{
    for (const LabelRun& run : kLabelRuns)
        if (run.profile == profile && index >= run.firstObject && index < run.firstObject + run.count)
            return run.labels[index - run.firstObject];
    // An empty string, where the other name lookups answer null, so the result can be used as text
    // without a null test.
    return "";
}

} // namespace ControllerProfiles
