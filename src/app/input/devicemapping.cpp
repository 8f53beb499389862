/*
 * Builds one virtual pad state per port on each call of MapDevicesToPad. The last pad is kept as
 * the previous one, the current one is cleared, and keyboard, mouse and controller then add to it
 * in that order; buttons accumulate, while a later device may replace or shift a stick value. In
 * game mode the keyboard goes through the port's bindings, and in GUI mode through fixed scan
 * codes or, during text entry, as characters to the installed sink. The published device copies
 * and g_bControllerInUse are refreshed on the way, so they describe the port mapped last.
 */
#include "app/input/devicemapping.h"

#include "app/appglobals.h"
#include "objects/controllerprofiles.h"
#include "app/input/xbinput.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "render/enginewindow.h"
#include "render/screenshot.h"

#include <cstring>

int32_t g_bControllerInUse = 0;

namespace
{

using namespace ControllerProfiles;

// Keys have no travel, so they push a stick all the way. The value is the same in both directions,
// which lets opposite keys cancel to exactly 0.
constexpr int kFullDeflection = 32767;
constexpr uint8_t kButtonPressed = 255;
constexpr BYTE kKeyDownBit = 0x80;

// Scan codes the mapping reads directly.
enum : int
{
    kKeyEscape = 1,
    kKeyBackspace = 14,
    kKeyTab = 15,
    kKeyW = 17,
    kKeyEnter = 28,
    kKeyA = 30,
    kKeyS = 31,
    kKeyD = 32,
    kKeyLeftShift = 42,
    kKeyRightShift = 54,
    kKeyLeftAlt = 56,
    kKeySpace = 57,
    kKeyF4 = 62,
    kKeyUp = 200,
    kKeyLeft = 203,
    kKeyRight = 205,
    kKeyDown = 208,
};

// Languages of the talk table whose keyboards differ from the US layout.
enum : int
{
    kLanguageFrench = 1,
    kLanguageGerman = 2,
};

// Controller sticks: axis values inside this band are noise. The axis-pair d-pad uses a tenth of full
// deflection on the 0..65535 scale.
constexpr int kStickNoise = 6535;
constexpr float kAxisDpadThreshold = 6553.4f;
// The shared trigger axis: the span that counts as the left trigger (positive) and the right (negative).
constexpr LONG kLeftTriggerLow = 23552;
constexpr LONG kLeftTriggerHigh = 61439;
constexpr LONG kRightTriggerLow = -65535;
constexpr LONG kRightTriggerHigh = -23553;
// A trigger function bound to this offset is not read there: the binding only tells MapController
// to take both triggers from the shared z axis.
constexpr int kTriggerAxisOffset = DIJOFS_RZ;

// Null until a sink is installed; each use in the mapping tests it first.
IGuiInputSink* s_pGuiSink = nullptr;
DIMOUSESTATE s_PublishedMouse = {};
bool s_bMousePublished = false;
DIJOYSTATE s_PublishedController = {};
bool s_bControllerPublished = false;

bool IsKeyDown(BYTE state)
{
    return (state & kKeyDownBit) != 0;
}

uint32_t Bit(int bit)
{
    return 1u << bit;
}

// The comparison is done in int before narrowing. Negating a device value of -32768 gives 32768,
// which would not fit in 16 bits and becomes 32767 here.
int16_t ClampAxis(int value, int low, int high)
{
    return int16_t(value < low ? low : value > high ? high : value);
}

// Characters that only some layouts have, by scan code, language and shift.
struct TextEntryCharacter
{
    uint8_t scanCode;
    uint8_t language;
    uint16_t plain;
    uint16_t shifted;
};
// Searched by GetTextEntryCharacter for keys that LayoutLetter reports as no letter. Each pair of
// scan code and language occurs once, so the order of the entries does not matter.
constexpr TextEntryCharacter kTextEntryCharacters[] = {
    {12, 2, 0x00DF, 0x00DF}, // ß
    {39, 1, 'm', 'M'},       {39, 2, 0x00F6, 0x00D6}, {39, 3, 0x00F2, 0x00D2}, {39, 4, 0x00F1, 0x00D1},
    {40, 2, 0x00E4, 0x00C4}, {40, 3, 0x00E0, 0x00C0}, {26, 2, 0x00FC, 0x00DC}, {26, 3, 0x00E8, 0x00C8},
    {43, 3, 0x00F9, 0x00D9}, {43, 4, 0x00E7, 0x00C7}, {13, 3, 0x00EC, 0x00CC},
};

// US letters by scan code, 16..50; 0 where the key is no letter.
constexpr char kUsLetters[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
// The zeros inside the string keep the rows in step with the scan codes: keys 26 to 29 and 39 to
// 43 are no letters, so key 30 reaches index 14, which is 'a'.
constexpr int kFirstLetterKey = 16;
constexpr int kLastLetterKey = 50;

// The letter a key types with the talk table's language: a letter, 0 for a key that is no letter, -1 for
// a letter key that types nothing on that layout.
int LayoutLetter(int scanCode, int language)
{
    if (language == kLanguageFrench)
    {
        // French swaps a with q and z with w. Key 50, the US m, types nothing, because m comes
        // from key 39 through kTextEntryCharacters.
        switch (scanCode)
        {
        case 16:
            return 'a';
        case 30:
            return 'q';
        case 17:
            return 'z';
        case 44:
            return 'w';
        case 50:
            return -1;
        default:
            break;
        }
    }
    else if (language == kLanguageGerman)
    {
        // German swaps y and z; its umlauts are not letters here and come from
        // kTextEntryCharacters.
        if (scanCode == 21)
            return 'z';
        if (scanCode == 44)
            return 'y';
    }
    if (scanCode < kFirstLetterKey || scanCode > kLastLetterKey)
        return 0;
    return kUsLetters[scanCode - kFirstLetterKey];
}

// Encodes a code point below 0x10000 as UTF-8 into `out` (at least 4 bytes).
void EncodeUtf8(uint32_t code, char* out)
{
    // The length follows the size of the code. For example, 0xFC takes two bytes: 0xC0 | 3 gives
    // 0xC3 and 0x80 | 0x3C gives 0xBC, followed by the terminator.
    if (code < 0x80)
    {
        out[0] = char(code);
        out[1] = 0;
    }
    else if (code < 0x800)
    {
        out[0] = char(0xC0 | (code >> 6));
        out[1] = char(0x80 | (code & 0x3F));
        out[2] = 0;
    }
    else
    {
        out[0] = char(0xE0 | (code >> 12));
        out[1] = char(0x80 | ((code >> 6) & 0x3F));
        out[2] = char(0x80 | (code & 0x3F));
        out[3] = 0;
    }
}

// The -1 for a missing talk table matches no layout, so text entry then types US letters and no
// extra characters.
int TalkTableLanguage()
{
    const CQorTlkTable* table = g_pQorBase ? g_pQorBase->GetTlkTable() : nullptr;
    return table ? table->GetLanguageNumber() : -1;
}

// Assigns the stick values outright instead of adding to them, which works because the keyboard is
// mapped first on a cleared pad.
void MapGameKeys(const CInputBindings& bindings, CXbPadState& pad)
{
    auto active = [&bindings](int action) { return bindings.GetActionState(action) > 0; };
    int leftX = 0;
    int leftY = 0;
    int rightY = 0;
    // Each direction adds its share, so holding actions 2 and 3 together gives -32767 + 32767 = 0
    // and the stick rests.
    if (active(2))
        leftX -= kFullDeflection;
    if (active(3))
        leftX += kFullDeflection;
    if (active(1))
        leftY -= kFullDeflection;
    if (active(0))
        leftY += kFullDeflection;
    if (active(16))
        rightY -= kFullDeflection;
    if (active(15))
        rightY += kFullDeflection;
    pad.leftStickX = int16_t(leftX);
    pad.leftStickY = int16_t(leftY);
    pad.rightStickY = int16_t(rightY);

    if (active(13))
        pad.buttons |= kPadStart;
    if (active(12))
        pad.buttons |= kPadBack;
    // Number keys and the rest: actions 17..26 are extra buttons 15..24, then 27, 28 and 30..34.
    for (int action = 17; action <= 26; action++)
        if (active(action))
            pad.buttons |= Bit(action - 2);
    if (active(27))
        pad.buttons |= Bit(8);
    if (active(28))
        pad.buttons |= Bit(11);
    // Continues after the block above: actions 30 to 34 become bits 25 to 29.
    for (int action = 30; action <= 34; action++)
        if (active(action))
            pad.buttons |= Bit(action - 5);

    // Actions 4 to 9 fill analog entries 0 to 5 in the same order.
    for (int action = 4; action <= 9; action++)
        if (active(action))
            pad.analog[action - 4] = kButtonPressed;
    // The left trigger wins when actions 10 and 11 are both active; only action 14 below presses
    // the two together.
    const bool leftTrigger = active(10);
    if (leftTrigger)
        pad.analog[kPadLeftTrigger] = kButtonPressed;
    if (active(11) && !leftTrigger)
        pad.analog[kPadRightTrigger] = kButtonPressed;
    if (active(14))
    {
        pad.analog[kPadLeftTrigger] = kButtonPressed;
        pad.analog[kPadRightTrigger] = kButtonPressed;
    }
    // The action counts only while the player's free-look option is on; MapController applies the
    // same test.
    if (active(CInputBindings::kActionFreeLook) && bindings.GetInputOption(CInputBindings::kOptionFreeLook))
        pad.buttons |= kPadRightStickClick;
}

// Name entry on the character panel: arrows move over the panel, other keys type once per press.
void TypeText(IGuiInputSink& sink, const BYTE* keys, uint8_t* remembered, CXbPadState& pad)
{
    // Held arrows act on every call, unlike the typed keys below. Right is tested after left and
    // down after up, so the later one wins when both are held.
    if (IsKeyDown(keys[kKeyLeft]))
        pad.leftStickX = -kFullDeflection;
    if (IsKeyDown(keys[kKeyRight]))
        pad.leftStickX = kFullDeflection;
    if (IsKeyDown(keys[kKeyUp]))
        pad.leftStickY = kFullDeflection;
    if (IsKeyDown(keys[kKeyDown]))
        pad.leftStickY = -kFullDeflection;

    const int language = TalkTableLanguage();
    const bool shift = IsKeyDown(keys[kKeyLeftShift]) || IsKeyDown(keys[kKeyRightShift]);
    for (int key = 0; key < 256; key++)
    {
        // Only a key that is down now and was up at the last call goes on, so a held key types
        // once.
        if (!IsKeyDown(keys[key]) || IsKeyDown(remembered[key]))
            continue;
        char text[4] = {};
        if (key >= 2 && key <= 11)
        {
            // Scan codes 2 to 10 are the digits 1 to 9 and 11 is 0: key 2 gives '0' + 1, which is
            // '1'.
            text[0] = key == 11 ? '0' : char('0' + key - 1);
        }
        else if (key == kKeyBackspace)
        {
            if (sink.IsSymbolsPanelActive())
                sink.SymbolsBackspace();
            else
                sink.Backspace();
            continue;
        }
        else if (const int letter = LayoutLetter(key, language); letter != 0)
        {
            // A letter key without a letter on this layout must stop here, or it would be typed as
            // a character of value -1.
            if (letter < 0)
                continue;
            text[0] = shift ? char(letter - 'a' + 'A') : char(letter);
        }
        else if (key == kKeySpace)
        {
            // While the symbols panel is active the space belongs to it and must not reach the
            // name as well.
            if (sink.IsSymbolsPanelActive())
            {
                sink.SymbolsTypeSpace();
                continue;
            }
            text[0] = ' ';
        }
        else
        {
            // Last resort for keys that are no digit, letter or space; 0 means the key types
            // nothing.
            const uint32_t code = GetTextEntryCharacter(key, language, shift);
            if (code == 0)
                continue;
            EncodeUtf8(code, text);
        }
        sink.AppendText(text);
    }
    // Saved after the loop, as the loop compares against the old state. Without this copy a held
    // key would type again on each call.
    std::memcpy(remembered, keys, 256);
}

// Opposite keys do not cancel here as they do in MapGameKeys: right and down are tested last and
// win.
void MapMenuStick(const BYTE* keys, CXbPadState& pad)
{
    if (IsKeyDown(keys[kKeyLeft]) || IsKeyDown(keys[kKeyA]))
        pad.leftStickX = -kFullDeflection;
    if (IsKeyDown(keys[kKeyRight]) || IsKeyDown(keys[kKeyD]))
        pad.leftStickX = kFullDeflection;
    if (IsKeyDown(keys[kKeyUp]) || IsKeyDown(keys[kKeyW]))
        pad.leftStickY = kFullDeflection;
    if (IsKeyDown(keys[kKeyDown]) || IsKeyDown(keys[kKeyS]))
        pad.leftStickY = -kFullDeflection;
}

void MapCommonGuiKeys(const BYTE* keys, CXbPadState& pad)
{
    if (IsKeyDown(keys[kKeyEscape]))
        pad.analog[kPadB] = kButtonPressed;
    if (IsKeyDown(keys[kKeyEnter]))
        pad.analog[kPadA] = kButtonPressed;
    if (IsKeyDown(keys[kKeyTab]))
    {
        const bool shift = IsKeyDown(keys[kKeyLeftShift]) || IsKeyDown(keys[kKeyRightShift]);
        // Tab alone presses the right trigger, and with either shift key the left one.
        pad.analog[shift ? kPadLeftTrigger : kPadRightTrigger] = kButtonPressed;
    }
}

void MapMouse(const CInputBindings& bindings, const DIMOUSESTATE& mouse, DWORD granularity, bool guiMode,
              CXbPadState& pad)
{
    // Indexed by DirectInput button number; the second and third buttons take bits 14 and 13, not
    // in rising order.
    static const int kButtonBits[3] = {12, 14, 13};
    for (int button = 0; button < 3; button++)
    {
        if (!IsKeyDown(mouse.rgbButtons[button]))
            continue;
        pad.buttons |= Bit(kButtonBits[button]);
        if (guiMode)
            continue;
        // In game mode a button also presses the analog entry it is bound to. The lookup tries 1
        // first and 2 only when that finds nothing; a negative slot means unbound.
        const int control = CInputBindings::kFirstMouseControl + button;
        int analog = bindings.FindActionSlotForControl(control, 1);
        if (analog < 0)
            analog = bindings.FindActionSlotForControl(control, 2);
        if (analog >= 0)
            pad.analog[analog] = kButtonPressed;
    }
    // Turns raw wheel travel into whole steps: 240 with a granularity of 120 gives 2. A
    // granularity of 0 counts as 1, which avoids a division by zero.
    int64_t steps = int64_t(mouse.lZ) / int64_t(granularity ? granularity : 1);
    // Clamped while still 64 bits wide, so a large movement keeps its sign in the 16-bit field.
    steps = steps < -32768 ? -32768 : steps > 32767 ? 32767 : steps;
    pad.wheel = int16_t(steps);
    // In GUI mode the wheel reaches the triggers only when a sink is installed and asks for it;
    // pad.wheel is set either way.
    const bool wheelAsTriggers = !guiMode || (s_pGuiSink && s_pGuiSink->WantsWheelAsTriggers());
    if (wheelAsTriggers && pad.wheel > 0)
        pad.analog[kPadRightTrigger] = kButtonPressed;
    if (wheelAsTriggers && pad.wheel < 0)
        pad.analog[kPadLeftTrigger] = kButtonPressed;
}

// Runs last and on top of what keyboard and mouse have set, so it writes only for controls that
// are bound and in use and leaves the other values as they are.
void MapController(const CInputBindings& bindings, const DIJOYSTATE& state, CXbPadState& pad)
{
    auto bound = [&bindings](int function) { return bindings.GetDeviceControl(function); };
    // Axes are read as their low 16 bits, the pad's own axis width.
    auto axis = [&state](int offset)
    { return int(int16_t(DIJoyStateDwordAt(state, DWORD(offset)) & 0xFFFFu)); };
    auto pressed = [&state, &bound](int function)
    {
        const int offset = bound(function);
        // A negative offset means the function is unbound and must not be used as an index into
        // the device state.
        return offset >= 0 && IsKeyDown(DIJoyStateButtonAt(state, DWORD(offset)));
    };

    for (int function = kMoveX; function <= kLookY; function++)
    {
        const int offset = bound(function);
        if (offset < 0)
            continue;
        const int value = axis(offset);
        // Noise is skipped instead of written as 0, so a resting controller does not cancel a
        // stick pushed by the keyboard.
        if (value >= -kStickNoise && value <= kStickNoise)
            continue;
        switch (function)
        {
        case kMoveX:
            pad.leftStickX = int16_t(value);
            break;
        case kLookX:
            pad.rightStickX = int16_t(value);
            break;
        // Device y grows downwards; the pad's grows upwards.
        case kMoveY:
            // Subtracting flips the direction and adds to the keyboard's value, whereas the x axes
            // above replace it. From rest, a device value of -20000 gives 20000, which is up.
            pad.leftStickY = ClampAxis(pad.leftStickY - value, -32766, 32767);
            break;
        case kLookY:
            pad.rightStickY = ClampAxis(pad.rightStickY - value, -32766, 32767);
            break;
        default:
            break;
        }
    }

    // The binding of the up direction alone decides for the whole hat; the other three directions
    // are not checked.
    if (bound(kDpadUp) == DIJOFS_POV0)
    {
        static const struct
        {
            uint32_t angle;
            uint32_t bits;
        } kHatDirections[] = {
            {0, kPadDpadUp},       {4500, kPadDpadUp | kPadDpadRight},
            {9000, kPadDpadRight}, {13500, kPadDpadDown | kPadDpadRight},
            {18000, kPadDpadDown}, {22500, kPadDpadDown | kPadDpadLeft},
            {27000, kPadDpadLeft}, {31500, kPadDpadUp | kPadDpadLeft},
        };
        // DirectInput reports a centred hat as -1 or 65535. Both become 65535 under the mask,
        // match no table entry and press nothing.
        const uint32_t angle = DIJoyStateDwordAt(state, DIJOFS_POV0) & 0xFFFFu;
        // Angles are in hundredths of a degree and must match exactly: 4500 presses up and right
        // together.
        for (const auto& direction : kHatDirections)
            if (direction.angle == angle)
                pad.buttons |= direction.bits;
    }
    else if (bound(kDpadUp) == DIJOFS_RX && bound(kDpadDown) == DIJOFS_RX &&
             bound(kDpadLeft) == DIJOFS_SLIDER0 && bound(kDpadRight) == DIJOFS_SLIDER0)
    {
        // Pads whose d-pad reports as a pair of axes.
        const float vertical = float(axis(DIJOFS_RX));
        // Each axis is tested on its own, so a diagonal sets two bits. Values within the threshold
        // on either side set none.
        const float horizontal = float(axis(DIJOFS_SLIDER0));
        if (vertical < -kAxisDpadThreshold)
            pad.buttons |= kPadDpadUp;
        if (vertical > kAxisDpadThreshold)
            pad.buttons |= kPadDpadDown;
        if (horizontal < -kAxisDpadThreshold)
            pad.buttons |= kPadDpadLeft;
        if (horizontal > kAxisDpadThreshold)
            pad.buttons |= kPadDpadRight;
    }
    else
    {
        if (pressed(kDpadUp))
            pad.buttons |= kPadDpadUp;
        if (pressed(kDpadDown))
            pad.buttons |= kPadDpadDown;
        if (pressed(kDpadLeft))
            pad.buttons |= kPadDpadLeft;
        if (pressed(kDpadRight))
            pad.buttons |= kPadDpadRight;
    }

    // The functions from kAttack to kChiHeal fill the analog entries in order from 0, so their
    // order must match that of the entries.
    for (int function = kAttack; function <= kChiHeal; function++)
        if (pressed(function))
            pad.analog[function - kAttack] = kButtonPressed;
    if (pressed(kMenu))
        pad.buttons |= kPadStart;
    if (pressed(kCombatPause))
        pad.buttons |= kPadBack;
    if (pressed(kNoTarget))
    {
        pad.analog[kPadLeftTrigger] = kButtonPressed;
        pad.analog[kPadRightTrigger] = kButtonPressed;
    }
    if (pressed(kFreeLook) && bindings.GetInputOption(CInputBindings::kOptionFreeLook))
        pad.buttons |= kPadRightStickClick;

    // A trigger function bound to the z rotation means the pad reports its triggers on the z axis.
    const bool left = bound(kTargetLeft) == kTriggerAxisOffset
                          ? state.lZ > kLeftTriggerLow && state.lZ < kLeftTriggerHigh
                          : pressed(kTargetLeft);
    // One axis serves both triggers, told apart by sign: with lZ at 30000 only the left counts, at
    // -30000 only the right, and at 0 neither. A trigger bound elsewhere is read as a plain
    // button.
    const bool right = bound(kTargetRight) == kTriggerAxisOffset
                           ? state.lZ >= kRightTriggerLow && state.lZ <= kRightTriggerHigh
                           : pressed(kTargetRight);
    if (left)
        pad.analog[kPadLeftTrigger] = kButtonPressed;
    if (right)
        pad.analog[kPadRightTrigger] = kButtonPressed;
}

} // namespace

void SetGuiInputSink(IGuiInputSink* sink)
{
    s_pGuiSink = sink;
}

IGuiInputSink* GetGuiInputSink()
{
    return s_pGuiSink;
}

// Points at the static copy, which the next mapping overwrites; a caller that needs an older state
// must copy it.
const DIMOUSESTATE* GetPublishedMouseState()
{
    return s_bMousePublished ? &s_PublishedMouse : nullptr;
}

const DIJOYSTATE* GetPublishedControllerState()
{
    return s_bControllerPublished ? &s_PublishedController : nullptr;
}

uint32_t GetTextEntryCharacter(int scanCode, int language, bool shift)
{
    for (const TextEntryCharacter& entry : kTextEntryCharacters)
        if (entry.scanCode == scanCode && entry.language == language)
            return shift ? entry.shifted : entry.plain;
    return 0;
}

// Returns 0 and leaves the pad and the published states untouched when the port is missing or not
// open, otherwise 1. The guiMode value chooses between bindings and fixed keys for keyboard and
// mouse; the controller is mapped alike in both modes.
int CXbInput::MapDevicesToPad(int port, int guiMode)
{
    CInputPort* p = m_Devices.GetPort(port);
    if (!p || !IsPortOpen(port))
        return 0;
    CInputBindings& bindings = m_aBindings[port];
    const bool gui = guiMode != 0;

    // Must come before the clearing below, or the last pad would be lost and changes could no
    // longer be told from held controls.
    p->previous = p->current;
    // Every mapping starts from a resting pad, keyboard or not: a port without a keyboard would otherwise
    // keep each press of its mouse or controller for ever.
    p->current = {};
    CXbPadState& pad = p->current;

    if (p->keyboard)
    {
        const BYTE* keys = m_Devices.GetKeyboardState();
        // Handed over before MapGameKeys and the screenshot test, which ask these bindings for the
        // state of actions.
        bindings.SetKeyboardState(keys);
        if (IsKeyDown(keys[kKeyLeftAlt]) && IsKeyDown(keys[kKeyF4]))
            g_bQuitRequested = true;
        if (IsGameWindowActive())
        {
            if (!gui)
            {
                MapGameKeys(bindings, pad);
            }
            else
            {
                if (s_pGuiSink && s_pGuiSink->IsTextEntryOpen())
                    TypeText(*s_pGuiSink, keys, m_aTextEntryKeys, pad);
                else
                    MapMenuStick(keys, pad);
                MapCommonGuiKeys(keys, pad);
            }
            // Tests for exactly 1, where MapGameKeys accepts every value above 0.
            if (bindings.GetActionState(CInputBindings::kActionScreenshot) == 1)
                ScreenShotRequested = 1;
        }
    }

    if (p->mouse && p->mouseState)
    {
        s_PublishedMouse = *p->mouseState;
        s_bMousePublished = true;
        bindings.SetMouseState(*p->mouseState);
        MapMouse(bindings, *p->mouseState, m_Devices.GetWheelGranularity(), gui, pad);
    }
    else
    {
        s_PublishedMouse = {};
        // Unpublished for the whole program, not just for this port, so the getter returns null
        // until a port with a mouse is mapped.
        s_bMousePublished = false;
    }

    if (p->controller && p->controllerState)
    {
        s_PublishedController = *p->controllerState;
        s_bControllerPublished = true;
        bindings.SetControllerState(*p->controllerState);
        // The bindings' copy: with the Xbox 360 profile it carries the trigger buttons split off the z axis.
        MapController(bindings, bindings.GetControllerState(), pad);
    }
    else
    {
        // Clearing the flag is enough: the getter tests it before it gives out the old copy.
        s_bControllerPublished = false;
    }

    // Read at the end, once the bindings have received the states of the devices present.
    g_bControllerInUse = bindings.IsControllerLastUsed();
    return 1;
}
