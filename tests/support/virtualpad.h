#pragma once
// SDL virtual game pads for the input tests: the description of a pad with every controller axis and button,
// and a rumble callback that records what the device was last asked to do.
#include <SDL.h>

#include <initializer_list>

namespace vesktest
{

struct RumbleLog
{
    Uint16 low = 0;
    Uint16 high = 0;
    int calls = 0;
};

inline int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high)
{
    auto* log = static_cast<RumbleLog*>(userdata);
    log->low = low;
    log->high = high;
    log->calls++;
    return 0;
}

// The vendor and product of the Xbox 360 pad, which the input layer treats as an Xbox-type pad.
constexpr Uint16 kXboxVendor = 0x045E;
constexpr Uint16 kXbox360Product = 0x028E;

// A game-controller pad; rumble is recorded into `log` when one is given.
inline SDL_VirtualJoystickDesc GamePadDesc(const char* name, Uint16 vendor = 0, Uint16 product = 0,
                                           RumbleLog* log = nullptr)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = name;
    if (log)
    {
        desc.userdata = log;
        desc.Rumble = RecordRumble;
    }
    return desc;
}

inline SDL_VirtualJoystickDesc XboxPadDesc(RumbleLog* log = nullptr)
{
    return GamePadDesc("Virtual X360 Pad", kXboxVendor, kXbox360Product, log);
}

// Unplugs the virtual joystick with SDL instance id `id`, if it is still attached.
inline void DetachPad(SDL_JoystickID id)
{
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            SDL_JoystickDetachVirtual(i);
}

// A pad (Xbox-type unless another description is given) plugged in for a whole test, its triggers at rest;
// Unplug (or the destructor) closes and detaches it and drops the SDL subsystems Plug took.
class PluggedPad
{
public:
    PluggedPad() = default;
    PluggedPad(const PluggedPad&) = delete;
    PluggedPad& operator=(const PluggedPad&) = delete;
    ~PluggedPad() { Unplug(); }

    // False when SDL cannot attach or open the pad (SDL_GetError says why).
    bool Plug(const SDL_VirtualJoystickDesc& desc = XboxPadDesc())
    {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
            return false;
        m_bSubsystems = true;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0)
            return false;
        m_id = SDL_JoystickGetDeviceInstanceID(index);
        m_pad = SDL_JoystickOpen(index);
        if (m_pad == nullptr)
            return false;
        for (int axis : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
            SDL_JoystickSetVirtualAxis(m_pad, axis, -32768);
        return true;
    }
    void Unplug()
    {
        if (m_pad)
            SDL_JoystickClose(m_pad);
        if (m_id >= 0)
            DetachPad(m_id);
        if (m_bSubsystems)
            SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        m_pad = nullptr;
        m_id = -1;
        m_bSubsystems = false;
    }
    SDL_Joystick* Get() const { return m_pad; }

private:
    SDL_Joystick* m_pad = nullptr;
    SDL_JoystickID m_id = -1;
    bool m_bSubsystems = false;
};

} // namespace vesktest
