// ICutSkipPrompt: what the conversation bars ask of the cutscene-skip prompt (panel 93), whose class the
// in-game screens own.
#pragma once

#include <cstdint>

class ICutSkipPrompt
{
public:
    virtual ~ICutSkipPrompt() = default;
    // Leaves the button picture empty.
    virtual void ClearButtonPicture() = 0;
    // Shows that string of the talk table as the prompt's text.
    virtual void SetPromptStrRef(int32_t strRef) = 0;
};
