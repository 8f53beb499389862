// CPanelStyleMap: the style map (layout "stylemap"): the first four quick slots as the pad's cross (left,
// right, up, down), each with the style's icon, name and points picture; the player puts the style selected
// on the stances screen on one direction, confirming first when the slot holds another style.
// CPanelStyleMapPick is the form the GUI manager builds as panel 82: only its left direction reacts, by
// showing the (empty) style list, so accepting always asks for a direction.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelStyleMap : public CGuiPanel
{
public:
    static constexpr uint8_t kNoDirection = 255;
    static constexpr int32_t kReplaceStrRef = 4241;
    static constexpr int32_t kChooseStrRef = 72175;

    struct CStyleRecord
    {
        int32_t m_nStyleId = -1;
        int32_t m_nNameRef = 0;
        CQorString m_sIcon;
        int32_t m_nLevel = 0;
        CQorString m_sPoints;
    };

    explicit CPanelStyleMap(CGuiManager* manager);
    ~CPanelStyleMap() override;

    virtual void SelectLeft(CGuiControl* control, intptr_t value);
    virtual void SelectRight(CGuiControl* control, intptr_t value);
    virtual void SelectUp(CGuiControl* control, intptr_t value);
    virtual void SelectDown(CGuiControl* control, intptr_t value);
    virtual int32_t GetPanelType() const { return 43; }

    // Fills a record from the player's style of that id; 0 (the record untouched) without a player or
    // when the player does not know the style.
    int32_t FillRecord(CStyleRecord& record, int32_t styleId);
    void Refresh();
    void ShowDirection(int32_t direction, int32_t preview);

    void OnAccept(CGuiControl* control, intptr_t value);
    void OnReplace(CGuiControl* control, intptr_t value);
    void OnClose(CGuiControl* control, intptr_t value);

    uint8_t GetSelectedDirection() const { return m_nSelected; }
    const CStyleRecord& GetSlotRecord(int32_t slot) const { return m_aSlots[slot]; }

    CGuiLabel m_lTitle;
    CGuiLabel m_LabelUp;
    CGuiLabel m_LabelDown;
    CGuiLabel m_LabelRight;
    CGuiLabel m_LabelLeft;
    CGuiLabel m_LabelNameUp;
    CGuiLabel m_LabelNameDown;
    CGuiLabel m_LabelNameRight;
    CGuiLabel m_LabelNameLeft;
    CGuiLabel m_LabelCross;
    CGuiListBox m_ListBoxStyles;
    CGuiLabel m_LabelA;
    CGuiLabel m_LabelAText;
    CGuiLabel m_LabelB;
    CGuiLabel m_LabelBText;
    CGuiLabel m_LabelDPad;
    CGuiLabel m_LabelDPadText;
    CGuiLabel m_lInstructions;
    CGuiLabel m_lStyleLvlT;
    CGuiLabel m_lStyleLvlB;
    CGuiLabel m_lStyleLvlR;
    CGuiLabel m_lStyleLvlL;
    CGuiLabel m_lReplace;
    CGuiLabel m_lReplaceName;
    CGuiLabel m_lReplaceLevel;
    CGuiLabel m_lTo;
    CGuiLabel m_lToName;
    CGuiLabel m_lToLevel;

protected:
    void Select(int32_t direction, intptr_t value);

private:
    void DrawDirection(int32_t direction, const CStyleRecord& record);
    void CloseSelf();

    uint8_t m_nSelected = kNoDirection;
    CStyleRecord m_Current;
    CStyleRecord m_aSlots[10];
};

class CPanelStyleMapPick : public CPanelStyleMap
{
public:
    static constexpr int32_t kPanelType = 82;

    explicit CPanelStyleMapPick(CGuiManager* manager) : CPanelStyleMap(manager) {}

    void SelectLeft(CGuiControl* control, intptr_t value) override;
    void SelectRight(CGuiControl*, intptr_t) override {}
    void SelectUp(CGuiControl*, intptr_t) override {}
    void SelectDown(CGuiControl*, intptr_t) override {}
    int32_t GetPanelType() const override { return kPanelType; }
};
