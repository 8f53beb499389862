// CGuiObject and CGuiPanel: the base of everything the GUI manager owns, and the base of every panel.
//
// So far a panel knows its type, whether it is active (takes input) and visible (draws), its alpha, its
// input flag, its background image name and the open argument it was created with, and takes the
// per-frame update and draw calls. Layout loading, controls, drawables and the event scheduler join it
// with the GUI framework.
#pragma once

#include "base/qorstring.h"

#include <cstdint>

// Anything the GUI may hand over for deferred deletion.
class CGuiObject
{
public:
    virtual ~CGuiObject() = default;
};

class CGuiPanel : public CGuiObject
{
public:
    CGuiPanel(int type, int openArgument);
    ~CGuiPanel() override;

    int GetType() const { return m_nType; }
    int GetOpenArgument() const { return m_nOpenArgument; }

    // Called by the GUI manager right after the panel joined the open list.
    virtual void Open() {}
    // Called by the GUI manager just before the panel is freed.
    virtual void Close() {}
    // Per frame while open; the loading frame calls them directly for the loading screen.
    virtual void Update(float frameTime);
    virtual void Draw(float frameTime);

    virtual void SetActive(bool active);
    bool IsActive() const { return m_bActive; }
    void SetVisible(bool visible) { m_bVisible = visible; }
    bool IsVisible() const { return m_bVisible; }
    // Open, active and visible: what "open and visible" means to the attract test.
    bool IsShown() const { return m_bActive && m_bVisible; }

    // Stores the flag and applies SetActive again with the current active state.
    void SetInputFlag(bool takesInput)
    {
        m_bInputFlag = takesInput;
        SetActive(m_bActive);
    }
    bool GetInputFlag() const { return m_bInputFlag; }

    void SetAlpha(float alpha) { m_fAlpha = alpha; }
    float GetAlpha() const { return m_fAlpha; }

    virtual void SetBackgroundImage(const char* imageName);
    const CQorString& GetBackgroundImage() const { return m_sBackgroundImage; }

    // Frames drawn and time accumulated by Update, for the panels that animate.
    int GetDrawCount() const { return m_nDrawCount; }
    float GetUpdateTime() const { return m_fUpdateTime; }

private:
    int m_nType;
    int m_nOpenArgument;
    bool m_bActive = true;
    bool m_bVisible = true;
    bool m_bInputFlag = true;
    float m_fAlpha = 1.0f;
    CQorString m_sBackgroundImage;
    int m_nDrawCount = 0;
    float m_fUpdateTime = 0.0f;
};
