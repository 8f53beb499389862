// CPanelAmuletBase: what the amulet pages share: the gem list (socketed gems first, then the carried ones),
// the description box, the socket controls and the use of a gem (into the first free socket, or back out).
//
// The panels keep no copy of the gems: every change of the amulet rebuilds the list from the player.
// CGemEntry is one line of the gem list; CFlashingGem is one socket.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGem;
class CGemHolder;
class CPlayerCreature;

// One line of the gem list: its index says where the gem is: n >= 1 socket n - 1 of the amulet, n <= 0
// carried gem -n.
class CGemEntry : public CGuiIconTextLabel
{
public:
    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;

    int32_t m_nIndex = 0;
    // Shown over the icon for a socketed gem.
    CGuiImage m_Overlay;
    bool m_bOverlay = false;
};

// A socket: a button with an overlay drawn only while its flash countdown runs.
class CFlashingGem : public CGuiButton
{
public:
    void Draw(float frameTime) override;

    CGuiImage m_Overlay;
    float m_fFlash = -1.0f;
};

class CPanelAmuletBase : public CGuiPanel
{
public:
    explicit CPanelAmuletBase(CGuiManager* manager);
    ~CPanelAmuletBase() override;

    void HandleInputEvent(int32_t event, intptr_t value) override;
    // The base's update, then a use asked by a second press.
    void Update(float frameTime) override;

    // Rebuilds the list from the player, keeping the scroll place; with `step` the selection moves on.
    void RefreshGemList(bool step);
    void ShowSocketGems();
    void UpdateUsedText();
    void UpdateTotalText();

    // ---- Handlers
    void OnSelectEntry(CGuiControl* control, intptr_t value);
    void OnUseGem(CGuiControl* control, intptr_t value);
    void OnOpenAmulet(CGuiControl* control, intptr_t value);
    void OnBlurHelp(CGuiControl* control, intptr_t value);
    void ForwardEvent46(CGuiControl* control, intptr_t value);
    void ForwardEvent47(CGuiControl* control, intptr_t value);

    CGuiListBox& GetGemList() { return m_GemList; }
    CGuiListBox& GetDescriptionBox() { return m_DescBox; }
    CGuiLabel& GetDescriptionItem() { return m_DescItem; }
    CGuiLabel& GetUsedText() { return m_UsedText; }
    CGuiLabel& GetTotalText() { return m_TotalText; }
    int32_t GetSocketControlCount() const { return int32_t(m_apSockets.size()); }
    CFlashingGem* GetSocketControl(int32_t index) const;
    // The entry's index (see CGemEntry) of list item `row`; 0 for none.
    int32_t GetEntryIndex(int32_t row) const;

protected:
    static CPlayerCreature* Player();
    static CGemHolder* Amulet();
    // One socket control per socket of the worn amulet, bound to "LabelSlot_<n>" from 1.
    void BindSockets(const float* alphas);
    void ShowAmuletImage();
    // The one-button message box.
    void ShowMessage(int32_t strRef);
    void SetHelp(int32_t strRef);

    CGuiListBox m_GemList;
    CGuiLabel m_Amulet;
    CGuiLabel m_DescItem;
    CGuiListBox m_DescBox;
    CGuiLabel m_Title;
    CGuiLabel m_Legend;
    CGuiLabel m_Lamu;
    CGuiLabel m_NoAmulet;
    CGuiLabel m_GemListTitle;
    CGuiLabel m_GemDescTitle;
    CGuiLabel m_TotalText;
    CGuiLabel m_UsedText;
    CGemEntry* m_pLastPressed = nullptr;
    bool m_bUsePending = false;
    std::vector<std::unique_ptr<CFlashingGem>> m_apSockets;

private:
    CGemEntry* MakeGemEntry(const CGem& gem, bool socketed);
    void BuildGemList();
};
