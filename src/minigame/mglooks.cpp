/*
 * Each known look is a colour offset or an alpha over the whole model, and Apply clears both
 * first, so a flash put over a ghost replaces it rather than adding.
 */
#include "minigame/mglooks.h"

#include "models/gob.h"

#include <cstring>

namespace MGLooks
{
void Apply(Gob* model, const char* name)
{
    if (model == nullptr || name == nullptr)
        return;
    if (std::strcmp(name, kFlash) == 0)
    {
        Clear(model);
        model->SetColourOffset(1.0f, 1.0f, 1.0f, true);
    }
    else if (std::strcmp(name, kGhost) == 0)
    {
        Clear(model);
        model->SetModAlpha(kGhostAlpha);
    }
}

void Clear(Gob* model)
{
    if (model == nullptr)
        return;
    model->SetColourOffset(0.0f, 0.0f, 0.0f, true);
    model->SetModAlpha(1.0f);
}
} // namespace MGLooks
