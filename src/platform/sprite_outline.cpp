// The convex outline of a sprite's visible texels with their sampling reach: the picture's
// rectangle cut by one straight side in each of OUTLINE_DIRECTIONS directions, each as close as the
// reach allows.
#include "platform/sprite_outline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Beyond the exact reach, for the rasteriser's rounding of corner positions (a sample at the edge
// of the reach takes nothing of the visible texel anyway).
constexpr float OUTLINE_SLACK = 1.0f / 16.0f;

struct Corner {
    float x, y;  // texels
};

// Keeps the part of polygon on the side dx * x + dy * y <= limit.
std::vector<Corner> clip(const std::vector<Corner>& polygon, float dx, float dy, float limit) {
    std::vector<Corner> kept;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const Corner& a = polygon[i];
        const Corner& b = polygon[(i + 1) % n];
        const float da = a.x * dx + a.y * dy - limit;
        const float db = b.x * dx + b.y * dy - limit;
        if (da <= 0) kept.push_back(a);
        if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
            const float f = da / (da - db);
            kept.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
        }
    }
    return kept;
}

}  // namespace

SpriteOutline sprite_outline_of(const uint8_t* rgba, int w, int h) {
    // The visible texels' centres at each row's two ends: every side's limit is met at one of them.
    std::vector<Corner> ends;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = rgba + static_cast<size_t>(y) * w * 4;
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x) {
            if (row[x * 4 + 3] == 0) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        ends.push_back({first + 0.5f, y + 0.5f});
        ends.push_back({last + 0.5f, y + 0.5f});
    }
    SpriteOutline outline;
    if (ends.empty()) {
        outline.whole = false;
        return outline;
    }
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    std::vector<Corner> polygon = {{0, 0}, {fw, 0}, {fw, fh}, {0, fh}};
    const float PI = std::acos(-1.0f);
    for (int k = 0; k < OUTLINE_DIRECTIONS && !polygon.empty(); ++k) {
        const float angle = 2.0f * PI * static_cast<float>(k) / OUTLINE_DIRECTIONS;
        const float dx = std::cos(angle), dy = std::sin(angle);
        float limit = -INFINITY;
        for (const Corner& e : ends) limit = std::max(limit, e.x * dx + e.y * dy);
        // A centre's reach is the square one texel either way: its farthest corner in this direction.
        limit += std::fabs(dx) + std::fabs(dy) + OUTLINE_SLACK;
        polygon = clip(polygon, dx, dy, limit);
    }
    const bool whole = polygon.size() == 4 && polygon[0].x == 0 && polygon[0].y == 0 && polygon[1].x == fw &&
                       polygon[1].y == 0 && polygon[2].x == fw && polygon[2].y == fh && polygon[3].x == 0 &&
                       polygon[3].y == fh;
    outline.whole = whole;
    if (whole) return outline;
    for (const Corner& c : polygon) {
        if (outline.count == OUTLINE_CORNERS) break;  // cannot happen: each cut adds at most one corner
        outline.s[outline.count] = c.x / fw;
        outline.t[outline.count] = c.y / fh;
        ++outline.count;
    }
    return outline;
}

int quad_place_outline(const Quad& quad, int x, int y, const SpriteOutline& outline,
                       float xy[2 * OUTLINE_CORNERS], float st[2 * OUTLINE_CORNERS]) {
    float whole[8];
    quad_place(quad, x, y, whole);
    if (outline.whole) {
        static const float ST[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        std::copy(whole, whole + 8, xy);
        std::copy(ST, ST + 8, st);
        return 4;
    }
    for (int i = 0; i < outline.count; ++i) {
        const float s = outline.s[i], t = outline.t[i];
        // The placed corners form a parallelogram: the point at (s, t) of it.
        for (int k = 0; k < 2; ++k)
            xy[i * 2 + k] = whole[k] + s * (whole[2 + k] - whole[k]) + t * (whole[4 + k] - whole[k]);
        st[i * 2] = s;
        st[i * 2 + 1] = t;
    }
    return outline.count;
}
