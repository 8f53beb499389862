/*
 * Provides the slot items of a save list: it makes them, sorts them by a packed creation time,
 * forwards movement to the list and shows the picture of a slot. The packed time is built so that
 * plain integer comparison gives the order of dates, which the sort depends on.
 */
#include "frontend/savelist.h"

#include "frontend/frontendhost.h"
#include "gui/guilistbox.h"
#include "platform/crt/crt.h"

#include <algorithm>
#include <ctime>

namespace
{
// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochInFileTime = 116444736000000000ull;
} // namespace

// Seconds take the lowest bits, then minutes, hours, day, month and year, so a later time is a
// larger number. The year is cut to 6 bits: 2006 gives 0, 2024 gives 18 and 2069 gives 63. The
// result is 0 if the local time cannot be worked out.
uint32_t PackLocalFileTime(uint64_t fileTime)
{
    // The comparison keeps the unsigned subtraction from wrapping for times before 1970, which
    // count as second 0.
    const int64_t seconds =
        fileTime >= kUnixEpochInFileTime ? int64_t((fileTime - kUnixEpochInFileTime) / 10000000ull) : 0;
    const time_t when = time_t(seconds);
    std::tm local{};
    if (!localtime_r(&when, &local))
        return 0;
    const uint32_t year = uint32_t(local.tm_year + 1900 - 22) & 0x3Fu;
    return uint32_t(local.tm_sec & 0x3F) | (uint32_t(local.tm_min & 0x3F) << 6) |
           (uint32_t(local.tm_hour & 0x1F) << 12) | (uint32_t(local.tm_mday & 0x1F) << 17) |
           (uint32_t((local.tm_mon + 1) & 0xF) << 22) | (year << 26);
}

// Ignores case and looks at the first four characters only; null is no match.
bool IsMsavSlot(const char* name)
{
    return name && crt::strnicmp(name, "Msav", 4) == 0;
}

// The item is created with new and returned bare, so the caller must pass it on, as BuildList does
// by adding it to the list.
CSaveListItem* MakeSaveListItem(CGuiListBox& list, const CQorString& folder, uint32_t packedTime)
{
    auto* item = new CSaveListItem(folder);
    CGuiButton* proto = list.GetProtoItem() ? list.GetProtoItem()->AsButton() : nullptr;
    if (proto)
        item->Initialize(proto->GetExtent(), *proto);
    else
        item->SetExtent(CGuiRect{0, 0, list.GetExtent().width, 20});
    item->GetText().SetText(folder);
    // As tall as its text plus the border's edge above and below; a text without a font to measure it keeps
    // the prototype's height.
    CGuiRect rect = item->GetExtent();
    if (const int32_t textHeight = item->GetText().GetTextHeight(rect.width); textHeight > 0)
    {
        // A text 16 high with a border of 2 gives an item 20 high.
        rect.height = textHeight + 2 * item->GetBorder().GetProps().GetDimension();
        item->SetExtent(rect);
    }
    item->m_nUserValue = intptr_t(packedTime);
    return item;
}

// Equal times keep the order they came in. Both directions compare strictly, as the sort requires;
// negating the ascending test would break that for equal times.
void SortSaveListItems(std::vector<CSaveListItem*>& items, bool ascending)
{
    std::stable_sort(items.begin(), items.end(),
                     [ascending](const CSaveListItem* a, const CSaveListItem* b)
                     { return ascending ? a->GetPackedTime() < b->GetPackedTime()
                                        : a->GetPackedTime() > b->GetPackedTime(); });
}

void PassMoveToSlotList(CGuiListBox& list, const CGuiControl* focus, int32_t event, intptr_t value)
{
    // Single steps are dropped while the list has the focus, so this path adds no second move.
    // Other events, such as paging, go through regardless.
    if ((event == 25 || event == 13) && focus == &list)
        return;
    list.HandleInputEvent(event, value);
}

void ShowSlotThumbnail(CGuiLabel& picture, const CSaveListItem* item, const char* fallback)
{
    CGuiBorderProps& props = picture.GetBorder().GetProps();
    // The extraction runs last and only for an item with a folder. It must succeed before the
    // image is set below, as that is what supplies the slot's picture.
    if (!item || item->GetFolder().IsEmpty() || !GetFrontEndHost().ExtractSaveThumbnail(item->GetFolder()))
    {
        props.SetFillImage(fallback);
        return;
    }
    // Forced, so the thumbnail of the newly chosen slot is read afresh under the same name.
    props.SetFillImage("");
    props.SetFillImage("SaveImage", true);
}
