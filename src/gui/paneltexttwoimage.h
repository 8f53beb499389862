// CPanelTextTwoImage: the tutorial text panel (panel 92), a box of text between two pictures that closes by
// itself after the seconds it is given.
#pragma once

#include "gui/guipanel.h"

class CPanelTextTwoImage : public CGuiPanel
{
public:
    explicit CPanelTextTwoImage(CGuiManager* manager);

    // Shows the text; the panel lays itself out again for it.
    void SetText(const CQorString& text);
    const CQorString& GetText() const { return m_sText; }

private:
    CQorString m_sText;
};
