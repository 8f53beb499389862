// Where a world box lands on a picture: the picture tests use it to tell pixels a model may cover from the
// ones it cannot.
#pragma once

#include "models/gob.h"
#include "scene/camera.h"

#include <algorithm>

namespace vesktest
{

struct ScreenBox
{
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    bool Holds(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The screen box of the eight corners of a world box, widened by a margin in pixels.
inline ScreenBox WorldBoxOnScreen(const ICamera& camera, const Vector& low, const Vector& high, float width,
                                  float height, float margin)
{
    ScreenBox box;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector p{(corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                       (corner & 4) ? high.z : low.z};
        const Vector s = camera.WorldToScreen(p, true);
        box.left = std::min(box.left, s.x * width - margin);
        box.right = std::max(box.right, s.x * width + margin);
        box.top = std::min(box.top, s.y * height - margin);
        box.bottom = std::max(box.bottom, s.y * height + margin);
    }
    return box;
}

// The gob's box on the screen, from its world bounds, with a margin for a swinging cape.
inline ScreenBox BoxOnScreen(const ICamera& camera, Gob& gob, float width, float height)
{
    Vector low;
    Vector high;
    gob.GetWorldBounds(&low, &high);
    return WorldBoxOnScreen(camera, low, high, width, height, 12.0f);
}

} // namespace vesktest
