/*
 * Turns result codes into text for messages and logs. One constant table holds the code, name and
 * description of each known result, and both public functions search it through the same helper.
 * They differ only in the fallback: the name lookup formats the raw number into a per-thread
 * buffer, while the description lookup returns a fixed string. Callers get pointers they must not
 * free.
 */
#include "platform/d3d9/dxerr.h"

#include <cstdio>

namespace
{

// One row of the lookup table. The strings are literals, so pointers to them stay valid for the
// whole run.
struct ResultText
{
    HRESULT code;
    // Produced by the # operator in VESK_RESULT, so it is the identifier exactly as spelled in the
    // table row.
    const char* name;
    const char* description;
};

// clang-format off
#define VESK_RESULT(code, text) {code, #code, text}
// clang-format on

const ResultText kResults[] = {
    VESK_RESULT(S_OK, "The call succeeded."),
    VESK_RESULT(S_FALSE, "The call succeeded with a partial or negative answer."),
    VESK_RESULT(E_FAIL, "The call failed for an unspecified reason."),
    VESK_RESULT(E_INVALIDARG, "An argument of the call is not valid."),
    VESK_RESULT(E_OUTOFMEMORY, "There is not enough memory for the call."),
    VESK_RESULT(E_NOTIMPL, "The call is not implemented."),
    VESK_RESULT(E_NOINTERFACE, "The object does not offer the interface asked for."),
    VESK_RESULT(E_POINTER, "A pointer argument of the call is not valid."),
    VESK_RESULT(D3DERR_WRONGTEXTUREFORMAT, "The device cannot use the pixel format of the texture."),
    VESK_RESULT(D3DERR_UNSUPPORTEDCOLOROPERATION,
                "The device does not support a colour blending operation that was set."),
    VESK_RESULT(D3DERR_UNSUPPORTEDCOLORARG,
                "The device does not support a colour blending argument that was set."),
    VESK_RESULT(D3DERR_UNSUPPORTEDALPHAOPERATION,
                "The device does not support an alpha blending operation that was set."),
    VESK_RESULT(D3DERR_UNSUPPORTEDALPHAARG,
                "The device does not support an alpha blending argument that was set."),
    VESK_RESULT(D3DERR_TOOMANYOPERATIONS,
                "The texture stages ask for more operations than the device can do."),
    VESK_RESULT(D3DERR_CONFLICTINGTEXTUREFILTER, "The texture filters set cannot be used together."),
    VESK_RESULT(D3DERR_UNSUPPORTEDFACTORVALUE,
                "The device does not support the blend factor value that was set."),
    VESK_RESULT(D3DERR_CONFLICTINGRENDERSTATE, "The render states set cannot be used together."),
    VESK_RESULT(D3DERR_UNSUPPORTEDTEXTUREFILTER,
                "The device does not support a texture filter that was set."),
    VESK_RESULT(D3DERR_CONFLICTINGTEXTUREPALETTE, "The textures in use need different palettes."),
    VESK_RESULT(D3DERR_DRIVERINTERNALERROR, "The display driver reported an internal error."),
    VESK_RESULT(D3DERR_NOTFOUND, "The item asked for was not found."),
    VESK_RESULT(D3DERR_MOREDATA, "There is more data than the buffer given can hold."),
    VESK_RESULT(D3DERR_DEVICELOST, "The device has been lost and cannot be reset yet."),
    VESK_RESULT(D3DERR_DEVICENOTRESET, "The device has been lost and can be reset now."),
    VESK_RESULT(D3DERR_NOTAVAILABLE, "The device does not offer the format or feature asked for."),
    VESK_RESULT(D3DERR_OUTOFVIDEOMEMORY, "There is not enough video memory for the call."),
    VESK_RESULT(D3DERR_INVALIDDEVICE, "The device type asked for is not valid."),
    VESK_RESULT(D3DERR_INVALIDCALL, "The call is not valid: an argument or the device state is wrong."),
    VESK_RESULT(D3DERR_DRIVERINVALIDCALL, "The display driver refused the call."),
    VESK_RESULT(D3DERR_WASSTILLDRAWING, "The device is still drawing with the resource."),
    VESK_RESULT(D3DOK_NOAUTOGEN,
                "The call succeeded, but mipmaps will not be generated automatically for this format."),
};

#undef VESK_RESULT

// Linear scan that returns the first row with an equal code, or nullptr when there is none. Codes
// that share a value share a row: D3D_OK equals S_OK, so it is reported as "S_OK". The pointer
// refers to the static table.
const ResultText* Find(HRESULT result)
{
    for (const ResultText& entry : kResults)
        if (entry.code == result)
            return &entry;
    return nullptr;
}

} // namespace

const char* DXGetErrorString9A(HRESULT result)
{
    // A known code returns a literal and leaves the thread's buffer alone, so text from an earlier
    // unknown code survives this path.
    if (const ResultText* entry = Find(result))
        return entry->name;
    // One buffer per thread: the text stays valid until this thread's next unknown code.
    static thread_local char buffer[16];
    // Needs 11 bytes: "0x", eight digits and the terminator. The cast gives %X the unsigned
    // argument it expects, so a failure code, negative as an HRESULT, prints as its bit pattern,
    // such as 0x88760001.
    std::snprintf(buffer, sizeof(buffer), "0x%08X", static_cast<unsigned>(result));
    return buffer;
}

const char* DXGetErrorDescription9A(HRESULT result)
{
    if (const ResultText* entry = Find(result))
        return entry->description;
    // Unlike the name lookup, this drops the numeric value; a message that must identify an
    // unknown code needs DXGetErrorString9A as well.
    return "n/a";
}
