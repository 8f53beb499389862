/*
 * Loads the panel's layout once, and on each SetText keeps a copy, fills one label and lays the
 * controls out again.
 */
#include "gui/paneltexttwoimage.h"

#include "gui/guicontrol.h"
#include "gui/guilabel.h"

CPanelTextTwoImage::CPanelTextTwoImage(CGuiManager* manager) : CGuiPanel(manager)
{
    LoadLayout("texttwoimage");
}

void CPanelTextTwoImage::SetText(const CQorString& text)
{
    m_sText = text;
    // The first label of the layout carries the text.
    for (CGuiControl* pControl : GetControls())
    {
        // Null entries and other kinds of control are passed over.
        if (CGuiLabel* pLabel = pControl != nullptr ? pControl->AsLabel() : nullptr)
        {
            pLabel->GetText().SetText(text);
            break;
        }
    }
    RefreshControlLayouts();
}
