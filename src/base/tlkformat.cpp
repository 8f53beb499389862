/*
 * Formats a text whose conversions cannot be trusted to fit the arguments. FormatChecked walks the
 * text once, copying plain stretches and parsing each conversion into a Spec; it takes arguments
 * from the list strictly in order and stops at the first mismatch. A conversion that passes goes
 * to AppendConversion, which builds a fresh printf format from the Spec and prints a single value
 * with it. The result grows in a string local to TlkFormatArgs, so a refusal halfway leaves no
 * partial text in the caller's string.
 */
#include "base/tlkformat.h"

#include "base/qordebug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// The conversion being built: flags, width and precision as checked numbers.
struct Spec
{
    bool m_bLeft = false;
    bool m_bPlus = false;
    bool m_bSpace = false;
    bool m_bAlternate = false;
    bool m_bZero = false;
    int32_t m_nWidth = -1;     // -1: none
    int32_t m_nPrecision = -1; // -1: none
    char m_cConversion = 0;
};

// The kind of argument a conversion consumes; Bad makes the whole text refused.
enum class Need
{
    Int,
    Float,
    String,
    Bad,
};

Need NeedOf(char conversion)
{
    switch (conversion)
    {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'c':
        return Need::Int;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        return Need::Float;
    case 's':
        return Need::String;
    default:
        return Need::Bad;
    }
}

// Reads a run of digits as a width or precision; false when it passes the limit.
bool ReadNumber(const char*& p, int32_t& out)
{
    int64_t number = 0;
    while (*p >= '0' && *p <= '9')
    {
        // The limit is tested after each digit, so a long run of digits cannot overflow. No digits
        // at all give 0, which is what printf means by "%.f".
        number = number * 10 + (*p - '0');
        if (number > kTlkFormatMaxWidth)
            return false;
        p++;
    }
    out = int32_t(number);
    return true;
}

// The next argument as a '*' width or precision: an integer that fits 32 bits.
bool TakeStar(const CTlkFormatArg* args, uint32_t count, uint32_t& next, int64_t& out)
{
    if (next >= count || args[next].m_eKind != CTlkFormatArg::kInt)
        return false;
    const CTlkFormatArg& arg = args[next++];
    // A 32-bit argument is cut to its low half and read as signed, so an unsigned 4294967295
    // counts as -1.
    out = arg.m_bWide ? int64_t(arg.m_nBits) : int64_t(int32_t(uint32_t(arg.m_nBits)));
    return true;
}

// printf of one checked conversion and its value, appended to `out`.
template <class T> void AppendOne(std::string& out, const std::string& spec, T value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The first call only measures. T must be the type that `spec` names, since printf reads the
    // value without any check.
    const int needed = std::snprintf(nullptr, 0, spec.c_str(), value);
    // Zero is an empty result, such as "%s" with an empty text; a negative count is a printf
    // error. Neither adds anything.
    if (needed <= 0)
        return;
    const size_t at = out.size();
    // One character more than needed, because snprintf also writes a NUL; the last resize cuts it
    // off again.
    out.resize(at + size_t(needed) + 1);
    std::snprintf(&out[at], size_t(needed) + 1, spec.c_str(), value);
    out.resize(at + size_t(needed));
#pragma GCC diagnostic pop
}

// Formats one conversion whose kind matches its argument. Flags that printf leaves undefined for the
// conversion are dropped so that no combination can reach undefined behaviour.
void AppendConversion(std::string& out, const Spec& spec, const CTlkFormatArg& arg)
{
    const char c = spec.m_cConversion;
    const bool integer = NeedOf(c) == Need::Int;
    // The format is rebuilt from the checked fields, not copied from the text, so the text's own
    // length modifiers do not reach printf: "%-8hd" becomes "%-8d".
    std::string text = "%";
    if (spec.m_bLeft)
        text += '-';
    if (spec.m_bPlus && c != 's' && c != 'c')
        text += '+';
    if (spec.m_bSpace && c != 's' && c != 'c')
        text += ' ';
    if (spec.m_bAlternate && (c == 'x' || c == 'X' || NeedOf(c) == Need::Float))
        text += '#';
    if (spec.m_bZero && c != 's' && c != 'c')
        text += '0';
    if (spec.m_nWidth >= 0)
        text += std::to_string(spec.m_nWidth);
    if (spec.m_nPrecision >= 0 && c != 'c')
        text += "." + std::to_string(spec.m_nPrecision);

    if (integer)
    {
        const bool isSigned = c == 'd' || c == 'i' || c == 'c';
        // "%c" takes an int, so for it even a wide argument is reduced to its low 32 bits.
        if (arg.m_bWide && c != 'c')
        {
            text += "ll";
            text += c;
            if (isSigned)
                AppendOne(out, text, static_cast<long long>(arg.m_nBits));
            else
                AppendOne(out, text, static_cast<unsigned long long>(arg.m_nBits));
        }
        else
        {
            text += c;
            const uint32_t bits = uint32_t(arg.m_nBits);
            if (isSigned)
                AppendOne(out, text, static_cast<int>(int32_t(bits)));
            else
                AppendOne(out, text, static_cast<unsigned>(bits));
        }
    }
    else if (c == 's')
    {
        text += 's';
        AppendOne(out, text, arg.m_sText ? arg.m_sText : "");
    }
    else
    {
        text += c;
        // The value is a double, which is what f, e and g read without a length modifier.
        AppendOne(out, text, arg.m_fValue);
    }
}

// Formats the whole text; false at the first conversion that does not match.
bool FormatChecked(std::string& out, const char* format, const CTlkFormatArg* args, uint32_t count)
{
    // Index of the next unused argument. Stars draw from the same list ahead of the value: "%*.*f"
    // takes argument 0 as width, 1 as precision and 2 as the number.
    uint32_t next = 0;
    const char* p = format;
    while (*p != '\0')
    {
        const char* percent = std::strchr(p, '%');
        if (percent == nullptr)
        {
            out.append(p);
            break;
        }
        out.append(p, size_t(percent - p));
        p = percent + 1;
        // Only a second percent sign directly after the first is a literal; "%5%" goes on to
        // NeedOf and is refused.
        if (*p == '%')
        {
            out.push_back('%');
            p++;
            continue;
        }

        Spec spec;
        // Flags may come in any order and repeat. A leading 0 is taken here, so "%05d" is the zero
        // flag followed by width 5.
        for (;; p++)
        {
            if (*p == '-')
                spec.m_bLeft = true;
            else if (*p == '+')
                spec.m_bPlus = true;
            else if (*p == ' ')
                spec.m_bSpace = true;
            else if (*p == '#')
                spec.m_bAlternate = true;
            else if (*p == '0')
                spec.m_bZero = true;
            else
                break;
        }

        if (*p == '*')
        {
            p++;
            int64_t width = 0;
            // The range is checked before the sign is taken off: negating INT64_MIN overflows.
            if (!TakeStar(args, count, next, width) || width < -kTlkFormatMaxWidth ||
                width > kTlkFormatMaxWidth)
                return false;
            if (width < 0)
            {
                // A negative '*' width means left-justified, as in printf.
                spec.m_bLeft = true;
                width = -width;
            }
            spec.m_nWidth = int32_t(width);
        }
        else if (*p >= '0' && *p <= '9')
        {
            if (!ReadNumber(p, spec.m_nWidth))
                return false;
        }

        if (*p == '.')
        {
            p++;
            if (*p == '*')
            {
                p++;
                int64_t precision = 0;
                if (!TakeStar(args, count, next, precision))
                    return false;
                if (precision > kTlkFormatMaxWidth)
                    return false;
                // A negative '*' precision counts as none, as in printf.
                spec.m_nPrecision = precision < 0 ? -1 : int32_t(precision);
            }
            else
            {
                int32_t precision = 0;
                if (!ReadNumber(p, precision))
                    return false;
                spec.m_nPrecision = precision;
            }
        }

        while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'j' || *p == 'z' || *p == 't')
            p++;

        // At the end of the text this is the NUL, which NeedOf calls Bad, so the p++ below cannot
        // step past the terminator.
        spec.m_cConversion = *p;
        const Need need = NeedOf(*p);
        if (need == Need::Bad || next >= count)
            return false;
        const CTlkFormatArg& arg = args[next++];
        const bool matches = (need == Need::Int && arg.m_eKind == CTlkFormatArg::kInt) ||
                             (need == Need::Float && arg.m_eKind == CTlkFormatArg::kFloat) ||
                             (need == Need::String && arg.m_eKind == CTlkFormatArg::kString);
        if (!matches)
            return false;
        // With "[%-5d]" and 42, the Spec holds the left flag and width 5, and "42" plus three
        // blanks is appended after the "[".
        AppendConversion(out, spec, arg);
        p++;
    }
    return true;
}

} // namespace

bool TlkFormatArgs(CQorString& out, const char* format, const CTlkFormatArg* args, uint32_t count)
{
    if (format == nullptr)
    {
        QOR_WARNING("TlkFormat: no text to format");
        out = "";
        return false;
    }
    // Built apart from `out`, because the format and the text arguments may point into `out`
    // itself.
    std::string text;
    if (!FormatChecked(text, format, args, count))
    {
        QOR_WARNING_F("TlkFormat: text does not match its arguments, shown unformatted: %s", format);
        // When the format is the text of `out`, it already holds the answer and must not be
        // assigned from its own buffer.
        if (format != out.CStr())
            out = format;
        return false;
    }
    out = text.c_str();
    return true;
}
