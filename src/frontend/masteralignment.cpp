/*
 * Turns a saved alignment number into display text through the talk table. MasterAlignmentText
 * picks one of three string references by the side of 127, works out a rounded percent and passes
 * it to the formatter with the fetched text; the neutral text skips the formatter. Without a talk
 * table the result is an empty text on each of these paths.
 */
#include "frontend/masteralignment.h"

#include "base/d3dlog.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"

#include <string>

namespace
{
constexpr int32_t kNeutralStrRef = 130280;
constexpr int32_t kEvilStrRef = 130279;
constexpr int32_t kGoodStrRef = 130278;

} // namespace

CQorString FetchTalkText(int32_t strRef)
{
    CQorString text;
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->FetchString(text, strRef, 0, 0);
    return text;
}

CQorString FormatTalkTextWithInt(const CQorString& format, int64_t value)
{
    return FormatTalkTextWithInts(format, &value, 1);
}

// Reads from one string and writes to another, so an inserted number is not scanned again. With
// the single value 7, "%d of %d%%" becomes "7 of %d%".
CQorString FormatTalkTextWithInts(const CQorString& format, const int64_t* values, size_t count)
{
    const std::string in = format.IsEmpty() ? "" : format.CStr();
    std::string out;
    size_t used = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (in[i] == '%' && i + 1 < in.size())
        {
            const char next = in[i + 1];
            if (next == '%')
            {
                out += '%';
                ++i;
                continue;
            }
            if (used < count && (next == 'd' || next == 'i' || next == 'u'))
            {
                out += std::to_string(values[used]);
                ++used;
                ++i;
                continue;
            }
        }
        out += in[i];
    }
    return CQorString(out.c_str());
}

CQorString MasterAlignmentText(int32_t alignment, int32_t* percent)
{
    int32_t shown = -1;
    CQorString text;
    if (alignment == 127)
        text = FetchTalkText(kNeutralStrRef);
    else if (alignment < 127)
    {
        if (alignment < 25)
        {
            // Logged before the clamp, so the line shows the saved value.
            D3DLogPrintf("  Master.ALIGNMENT: Evil Clamp, stat = %i\n", alignment);
            alignment = 25;
        }
        // The factor is 1/102, from the width of the range 25 to 127, and adding 0.5 before the
        // cast rounds to nearest: 76 gives 51 / 102, shown as 50.
        shown = int32_t(float(127 - alignment) * 0.009803922f * 100.0f + 0.5f);
        text = FormatTalkTextWithInt(FetchTalkText(kEvilStrRef), shown);
    }
    else
    {
        if (alignment > 230)
        {
            D3DLogPrintf("  Master.ALIGNMENT: Good Clamp, stat = %i\n", alignment);
            alignment = 230;
        }
        shown = int32_t(float(alignment - 127) * 0.009708738f * 100.0f + 0.5f);
        text = FormatTalkTextWithInt(FetchTalkText(kGoodStrRef), shown);
    }
    if (percent)
        *percent = shown;
    return text;
}
