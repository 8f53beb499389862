// TlkFormat: printf-style formatting of texts that come from data (talk-table texts used as formats).
//
// A talk table can be edited by anyone, so a text such as "%s" meeting an int argument must not reach
// printf. TlkFormat reads the conversions of the text itself and checks each one against the arguments it
// was given before anything is formatted:
//   d i u x X c   an integer (any integral or enum type; bool counts as an integer)
//   f F e E g G   a float or double
//   s             const char* (null prints as "") or CQorString
//   %%            a percent sign, no argument
// Flags "-+ #0", a width and a precision (digits or '*', which takes an int argument) are allowed; width and
// precision above kTlkFormatMaxWidth are refused. Length modifiers (h, hh, l, ll, L, j, z, t) are accepted
// and ignored: the argument's own type decides how wide a value is read. Any other conversion ('n', 'p',
// positional "%1$d", a '%' at the end, ...), a conversion whose argument has another kind, or too few
// arguments refuse the whole text. Arguments left over are allowed: a translation may leave a value out.
//
// A refused text comes out as itself, conversions left literal, with a warning and the result false.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <type_traits>

// Largest width or precision a text may ask for.
constexpr int32_t kTlkFormatMaxWidth = 1024;

// One argument of TlkFormat, reduced to the three kinds a text can print.
struct CTlkFormatArg
{
    enum EKind : uint8_t
    {
        kInt,
        kFloat,
        kString,
    };

    EKind m_eKind = kInt;
    // Integers: 64-bit types print at 64 bits, all others at 32 (as printf would after promotion).
    bool m_bWide = false;
    // The integer's bits, sign-extended from a signed type.
    uint64_t m_nBits = 0;
    double m_fValue = 0.0;
    const char* m_sText = nullptr;
};

namespace tlkformat_detail
{
template <class> inline constexpr bool kUnsupported = false;

template <class T> CTlkFormatArg MakeArg(const T& value)
{
    using D = std::decay_t<T>;
    CTlkFormatArg arg;
    if constexpr (std::is_enum_v<D>)
    {
        return MakeArg(static_cast<std::underlying_type_t<D>>(value));
    }
    else if constexpr (std::is_integral_v<D>)
    {
        arg.m_eKind = CTlkFormatArg::kInt;
        arg.m_bWide = sizeof(D) > 4;
        if constexpr (std::is_signed_v<D>)
            arg.m_nBits = uint64_t(int64_t(value));
        else
            arg.m_nBits = uint64_t(value);
    }
    else if constexpr (std::is_floating_point_v<D>)
    {
        arg.m_eKind = CTlkFormatArg::kFloat;
        arg.m_fValue = double(value);
    }
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
    {
        arg.m_eKind = CTlkFormatArg::kString;
        arg.m_sText = value;
    }
    else if constexpr (std::is_same_v<D, CQorString>)
    {
        arg.m_eKind = CTlkFormatArg::kString;
        arg.m_sText = value.CStr();
    }
    else
    {
        static_assert(kUnsupported<D>, "TlkFormat prints integers, floating types, C texts and CQorString only");
    }
    return arg;
}
} // namespace tlkformat_detail

// Formats `format` with `count` prepared arguments into `out` (see the top of this file); false, with `out`
// holding the text itself, when the text does not match the arguments.
bool TlkFormatArgs(CQorString& out, const char* format, const CTlkFormatArg* args, uint32_t count);

// Formats a data-supplied text with program arguments, checking the text against them first.
template <class... Args> bool TlkFormat(CQorString& out, const char* format, const Args&... args)
{
    const CTlkFormatArg list[sizeof...(Args) + 1] = {tlkformat_detail::MakeArg(args)..., CTlkFormatArg()};
    return TlkFormatArgs(out, format, list, uint32_t(sizeof...(Args)));
}
