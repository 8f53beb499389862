// Result codes of the device layer and their readable names and descriptions (the DirectX error lookup).
#pragma once

#include "platform/win32/types.h"

// Defines result codes as compile-time constants and declares the two lookups that turn them into
// text. Generic codes are written as full hexadecimal values, while device codes are assembled
// from a severity bit, a shared facility number and a decimal code. With severity 1 the top bit is
// set, so failures are negative as an HRESULT and successes are zero or positive.
constexpr HRESULT MakeHResult(uint32_t severity, uint32_t facility, uint32_t code)
{
    // The fields are ORed without masking, so code must fit in 16 bits and facility in 15. For
    // D3DERR_DEVICELOST, 0x80000000 | 0x08760000 | 0x868 (2152) gives 0x88760868.
    return static_cast<HRESULT>((severity << 31) | (facility << 16) | code);
}

constexpr HRESULT S_OK = 0;
// A success code other than zero, so comparing a result with S_OK is stricter than testing its
// sign.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

// Common to the device codes below, placing them in the range 0x8876xxxx for failures and
// 0x0876xxxx for successes.
constexpr uint32_t FACILITY_D3D = 0x876;
constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeHResult(1, FACILITY_D3D, 2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeHResult(1, FACILITY_D3D, 2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeHResult(1, FACILITY_D3D, 2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeHResult(1, FACILITY_D3D, 2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeHResult(1, FACILITY_D3D, 2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeHResult(1, FACILITY_D3D, 2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeHResult(1, FACILITY_D3D, 2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeHResult(1, FACILITY_D3D, 2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeHResult(1, FACILITY_D3D, 2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeHResult(1, FACILITY_D3D, 2082);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeHResult(1, FACILITY_D3D, 2086);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeHResult(1, FACILITY_D3D, 2087);
constexpr HRESULT D3DERR_NOTFOUND = MakeHResult(1, FACILITY_D3D, 2150);
constexpr HRESULT D3DERR_MOREDATA = MakeHResult(1, FACILITY_D3D, 2151);
constexpr HRESULT D3DERR_DEVICELOST = MakeHResult(1, FACILITY_D3D, 2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeHResult(1, FACILITY_D3D, 2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeHResult(1, FACILITY_D3D, 2154);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeHResult(1, FACILITY_D3D, 380);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeHResult(1, FACILITY_D3D, 2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeHResult(1, FACILITY_D3D, 2156);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeHResult(1, FACILITY_D3D, 2157);
constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeHResult(1, FACILITY_D3D, 540);
// Severity 0 makes this a success: the value is 0x0876086F, which is positive and yet not equal to
// D3D_OK.
constexpr HRESULT D3DOK_NOAUTOGEN = MakeHResult(0, FACILITY_D3D, 2159);

// Name of a result ("D3DERR_DEVICELOST"), or its value in hexadecimal when it is not known. The text is
// static.
const char* DXGetErrorString9A(HRESULT result);
// One-sentence description of a result; "n/a" when it is not known.
const char* DXGetErrorDescription9A(HRESULT result);
