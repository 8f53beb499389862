// CGuiListBox: a vertical list of item controls inside a frame, with a scroll bar at its left or right.
//
// One item is selected; the controller and keyboard move the selection (optionally looping), page it and
// repeat while held; the wheel and the scroll bar scroll. Items either share one slot height, stretched so
// that the visible slots fill the list exactly, or keep their own heights. A single label taller than the
// list ("oversized") scrolls by text lines. Panels fill it with controls of their own (AddControls) or with
// copies of a prototype item that the layout describes.
#pragma once

#include "gui/guicontrol.h"
#include "gui/guidrawable.h"
#include "gui/guislider.h"

#include <functional>

class CGuiLabel;

class CGuiListBox : public CGuiSelectable
{
public:
    enum EListFlags : uint32_t
    {
        kOwnsItems = 0x00001,
        kRestoreRects = 0x00002,
        kMeasureAgain = 0x00004,
        kScrollBarLeft = 0x00008,
        kScrollBarShown = 0x00010,
        kLooping = 0x00020,
        kTopAnchor = 0x00040,
        kVariableHeights = 0x00080,
        kViewScrolling = 0x00100,
        kWholeItemsOnly = 0x00200,
        kPulsingArrows = 0x00400,
        kProtoTypeMask = 0x07800,
        kProtoTypeShift = 11,
        kSelectOnClick = 0x10000,
        kKeepSelectedHilit = 0x20000,
    };

    struct CScrollState
    {
        int16_t selection = -1;
        int16_t topItem = 0;
        int32_t bottomItem = -1;
        int32_t topAnchor = 0;
    };

    CGuiListBox();
    ~CGuiListBox() override;

    void SetExtent(const CGuiRect& rect) override;
    void SetFocusControl(CGuiControl* item, int32_t playSound) override { SetFocusItem(item, playSound); }
    CGuiListBox* AsListBox() override { return this; }
    void HandleInputEvent(int32_t event, intptr_t value) override;
    CGuiObject* HitTest(int32_t x, int32_t y) override;
    void Draw(float frameTime) override;
    void SetHilight(int32_t flag) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* s) override;

    void AddControls(const std::vector<CGuiControl*>& controls, bool ownsItems, bool restoreRects,
                     bool variableHeights, bool pruneDuplicates);
    void ClearItems();
    // Shows one label, laid out like the prototype item and as tall as its text, as the list's only item; the
    // scroll bar shows only when the text is taller than the list. `badProto` is logged when the prototype
    // is not a label.
    void ShowSingleLabel(CGuiLabel& label, const std::function<void(CGuiText&)>& setText, const char* badProto);
    void RemoveItemAt(int32_t index);
    void SelectItem(int32_t index, bool playSound);
    void SetFocusItem(CGuiControl* item, int32_t playSound);
    CGuiControl* GetItem(int32_t index) const;
    CGuiControl* GetSelectedItem() const { return GetItem(m_nSelection); }
    int32_t GetItemCount() const { return int32_t(m_aItems.size()); }
    int32_t GetSelection() const { return m_nSelection; }
    void SetPadding(int32_t padding);
    int32_t GetPadding() const { return m_nPadding; }
    void SetScrollBarExtent(int32_t width, bool relayout);
    void InitializeScrollbar(const CGuiRect& rect, const CGuiBorderProps& border, const char* arrow,
                             const char* thumb, bool onLeft);
    void Initialize(const CGuiRect& rect, const CGuiBorderProps& border, int32_t padding);
    void Initialize(const CGuiRect& rect, CGuiListBox& other);
    void SetTopItem(int32_t index, bool relayout);
    int32_t GetTopItem() const { return m_nTopItem; }
    int32_t GetBottomItem() const { return m_nBottomItem; }
    CScrollState GetScrollState() const;
    void RestoreScrollState(const CScrollState& state);
    void SetSelectOnClick(bool on);
    void ResetRepeat();
    bool IsItemWhollyVisible(CGuiControl* item) const;
    bool IsOversized() const;
    int32_t GetTopItemFor(int32_t last) const;
    int32_t GetLastFirstLine() const;

    void OrganizeItems();
    void OrganizeOversized();
    void OrganizeVariableHeights();

    uint32_t GetListFlags() const { return m_nListFlags; }
    void SetListFlag(uint32_t flag, bool on) { m_nListFlags = on ? (m_nListFlags | flag) : (m_nListFlags & ~flag); }
    CGuiBorder& GetBorder() { return m_Border; }
    CGuiScrollBar& GetScrollBar() { return m_ScrollBar; }
    const CGuiRect& GetItemArea() const { return m_ItemArea; }
    CGuiControl* GetProtoItem() const { return m_pProtoItem.get(); }
    int32_t GetVisibleCount() const { return m_nVisibleCount; }
    int32_t GetItemHeight() const { return m_nItemHeight; }
    int32_t GetPageHeight() const { return m_nPageHeight; }
    float GetLinesPerPage() const { return m_fLinesPerPage; }
    int32_t GetFirstLine() const { return m_nFirstLine; }
    float GetRepeatTimer() const { return m_fRepeatTimer; }

    int32_t m_bWholeItemPointer = 0;
    int32_t m_bHoverSelection = 0;
    CGuiColour m_Colour{0.0f, 0.0f, 0.0f};
    float m_fRepeatInterval = 0.2f;
    float m_fRepeatReset = 0.2f;

private:
    void LoadProtoItem(const CResGFF& gff, const CResStruct* s);
    void ResetScrollBar();
    // The scroll bar's first visible position, value and visibility after a layout.
    void FinishScrollBar();
    void MoveUp();
    void MoveDown();
    // Moves the top item and the selection by the same amount.
    void ShiftView(int32_t newTop, bool clampToLast);
    void Relayout();

    CGuiBorder m_Border;
    CGuiScrollBar m_ScrollBar;
    CGuiRect m_ItemArea;
    std::vector<CGuiControl*> m_aItems;
    std::vector<CGuiRect> m_aItemRects;
    int32_t m_nPageHeight = 0;
    int32_t m_nItemHeight = 0;
    float m_fLinesPerPage = 1.0f;
    uint32_t m_nListFlags = kOwnsItems | kMeasureAgain | kScrollBarLeft | kScrollBarShown | kPulsingArrows |
                            kKeepSelectedHilit;
    uint8_t m_nPadding = 0;
    int16_t m_nFirstLine = 1;
    int16_t m_nVisibleCount = 0;
    int16_t m_nSelection = -1;
    int16_t m_nTopItem = 0;
    int16_t m_nBottomItem = -1;
    std::unique_ptr<CGuiControl> m_pProtoItem;
    float m_fRepeatTimer = -1.0f;
};
