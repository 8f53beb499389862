// The controls that show an integer value between 0 and a maximum: sliders (moved by controller, wheel or
// drag), progress bars (a second border fills part of the frame) and scroll bars (of list boxes). The
// maximum is never negative and the value stays within 0..maximum.
#pragma once

#include "gui/guicontrol.h"
#include "gui/guidrawable.h"

class CGuiProgressBar : public CGuiControl
{
public:
    CGuiProgressBar();
    void SetExtent(const CGuiRect& rect) override { SetExtent(rect, 0.0f); }
    void SetExtent(const CGuiRect& rect, float animationTime);
    void Draw(float frameTime) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* s) override;
    CGuiProgressBar* AsProgressBar() override { return this; }
    void Initialize(const CGuiRect& rect, const CGuiBorderProps& border, const CGuiBorderProps& progress);

    void SetMaxValue(int32_t max);
    void SetValue(int32_t value, float animationTime = 0.0f);
    int32_t GetMaxValue() const { return m_nMax; }
    int32_t GetValue() const { return m_nValue; }
    CGuiBorder& GetBorder() { return m_Border; }
    CGuiBorder& GetProgressBorder() { return m_Progress; }

    int32_t m_bStartFromLeft = 1;

private:
    int32_t m_nMax = 0;
    int32_t m_nValue = 0;
    CGuiBorder m_Border;
    CGuiBorder m_Progress;
};

class CGuiSlider : public CGuiSelectable
{
public:
    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    void HandleInputEvent(int32_t event, intptr_t value) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* s) override;
    CGuiSlider* AsSlider() override { return this; }
    // Takes the other slider's look (frame, hilight, thumb) and maximum in the given rectangle.
    void Initialize(const CGuiRect& rect, CGuiSlider& other);

    void SetMaxValue(int32_t max);
    void SetValue(int32_t value);
    int32_t GetMaxValue() const { return m_nMax; }
    int32_t GetValue() const { return m_nValue; }
    CGuiBorder& GetBorder() { return m_Border; }
    CGuiImage& GetThumb() { return m_Thumb; }
    bool IsDragging() const { return m_nDragOffset >= 0; }

    int8_t m_nStepSound = 4;

private:
    bool IsVertical() const { return m_Extent.height > m_Extent.width; }
    // Sets the value, clamped to 0..maximum; true when it changed (and the step sound played).
    bool ChangeValue(int64_t value);

    int32_t m_nMax = 0;
    int32_t m_nValue = 0;
    int32_t m_nDragOffset = -1;
    int32_t m_nDragStartValue = 0;
    CGuiBorder m_Border;
    CGuiBorder m_Hilight;
    CGuiImage m_Thumb;
};

class CGuiScrollBar : public CGuiControl
{
public:
    CGuiScrollBar();
    void SetExtent(const CGuiRect& rect) override;
    void HandleInputEvent(int32_t event, intptr_t value) override;
    void Draw(float frameTime) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* s) override;
    CGuiScrollBar* AsScrollBar() override { return this; }
    virtual void Initialize(const CGuiRect& rect, CGuiScrollBar& other);
    virtual void Initialize(const CGuiRect& rect, const CGuiBorderProps& border, const char* arrow,
                            const char* thumb);

    void SetMaxValue(int32_t max);
    void SetPosition(int32_t value);
    void SetVisibleValue(int32_t visible);
    bool CanScrollUp() const { return m_nMax > 0 && m_nFirstVisible >= 1; }
    bool CanScrollDown() const { return m_nMax > 0 && m_nFirstVisible < m_nMax; }
    int32_t ValueFromPosition(int32_t p) const;

    int32_t GetMaxValue() const { return m_nMax; }
    int32_t GetValue() const { return m_nValue; }
    int32_t GetVisibleValue() const { return m_nVisible; }
    int32_t m_nFirstVisible = 0;
    int32_t m_nDrawMode = 0;
    CGuiBorder& GetBorder() { return m_Track; }
    CGuiImage& GetThumb() { return m_Thumb; }
    CGuiImage& GetArrow() { return m_Arrow; }
    bool IsVertical() const { return m_Extent.height > m_Extent.width; }
    // The arrow rectangles where they are drawn.
    CGuiRect GetStartArrowRect() const;
    CGuiRect GetEndArrowRect() const;

private:
    bool StartArrowShown() const { return m_nDrawMode == 0 || CanScrollUp(); }
    bool EndArrowShown() const { return m_nDrawMode == 0 || CanScrollDown(); }
    void Notify(int32_t event, intptr_t value);

    int32_t m_nMax = 0;
    int32_t m_nValue = 0;
    int32_t m_nVisible = 0;
    int32_t m_nDragOffset = -1;
    int32_t m_nDragStartValue = 0;
    CGuiBorder m_Track;
    CGuiImage m_Thumb;
    CGuiImage m_Arrow;
};
