#pragma once
// Which draws a view can skip: a primitive's box in world space against the six planes of the
// view. Pure math, no GL: the CPU tests and the benchmark run it as it is.
//
// The test is conservative: a box is dropped only when it lies wholly on the outer side of one
// plane, so everything the rasteriser would have kept is still drawn and the picture stays the
// same. Boxes that straddle a corner of the view outside it are kept.

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "render/draw_list.h"
#include "scene/box.h"

// A convex volume as six planes: (normal, offset) with the normal pointing inwards, so a point p
// is inside when dot(normal, p) + offset >= 0 for all six.
struct ViewVolume {
  std::array<glm::vec4, 6> planes{};
};

// The clip volume of `viewProjection` (GL's -w <= x, y, z <= w) in world space: left, right,
// bottom, top, near, far. A far plane at infinity comes out as a plane that keeps everything.
ViewVolume viewVolumeOf(const glm::mat4& viewProjection);

// The volume of a box: what a point light's six shadow faces see together is the cube of half
// side `far` round the light.
ViewVolume viewVolumeOfBox(const Box& box);

// What an eye sees through a horizontal window: the cone from `eye` through the rectangle
// `window` (its x and z extent, at height `window.lo.y`), beyond the window's plane. The water's
// views see the scene only through the water surface, so nothing outside this cone can reach
// their textures where the water samples them. An eye in the window's plane, or a window without
// area, gives a volume that keeps everything.
ViewVolume portalVolume(const glm::vec3& eye, const Box& window);

// False only when `box` lies wholly outside one plane of `volume`. An empty box (no bounds
// known) is always kept.
bool mayBeVisible(const ViewVolume& volume, const Box& box);

// The pixels of a width x height view that can show `box` under `viewProjection`, widened by
// `margin` pixels: x, y, width, height, within the view. The whole view when a corner lies on or
// behind the eye's plane (the box may then cover any part of the view) or the box is empty (no
// bounds known). A box wholly off the view gives no pixels (width or height 0).
glm::ivec4 screenPixels(const glm::mat4& viewProjection, const Box& box, int width, int height,
                        int margin);

// False only when no point of `box` lies inside a spot light's cone: apex `apex`, unit `axis`
// (where it shines), half angle `outerAngle`, reaching `range` (infinite: no end). The spot then
// adds exactly nothing to the box's surfaces, which may leave its lighting out. Conservative: the
// box is taken as its bounding sphere, with a small margin on the angle.
bool spotMayReach(const glm::vec3& apex, const glm::vec3& axis, float outerAngle, float range,
                  const Box& box);

// Where the draw's geometry is now, in world space: its primitive's box moved by the model
// matrix (round every copy for a node's instanced copies), or the deformed box a skinned or morphing mesh keeps (MeshDeform::worldBounds). Empty
// when nothing is known (a draw of a whole mesh without primitives, a deformed mesh before its
// first update): such draws are never culled.
Box drawWorldBox(const DrawItem& item);

// How many draws the passes issued and how many culling spared them since the last reset: the
// frame loop resets it at the start of each frame; tests and the benchmark read it.
struct DrawCounts {
  std::uint64_t issued = 0;
  std::uint64_t culled = 0;
};
extern DrawCounts drawCounts;

// Removes the items whose world box lies outside `volume` (the order of the rest is kept) and
// adds them to drawCounts.culled.
void cullDraws(std::vector<DrawItem>& items, const ViewVolume& volume);
