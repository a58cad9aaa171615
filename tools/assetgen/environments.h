#pragma once

#include "image.h"

#include <glm/glm.hpp>

#include <string>

namespace assetgen {

// Equirectangular environments in linear radiance, the same units the lit pass writes (1 is a
// white surface lit to full brightness). Row 0 looks at the zenith, the last row at the nadir;
// the image's horizontal centre looks along -Z and u = 0.75 along +X: a direction d lies at
// u = 0.5 + atan2(d.x, -d.z) / 2 pi, v = acos(d.y) / pi, as the renderer reads it. Azimuths below
// are world angles from +X towards +Z.

// The direction seen through the centre of pixel (x, y) of a width x height image.
glm::dvec3 equirectDirection(int x, int y, int width, int height);

// The demo's night: deep blue sky with stars of many brightnesses and colours, a faint milky
// band, the moon with its glow, dark hills on the horizon and warm city glow behind them.
Image nightSky(int width, int height);

// A neutral photo studio: grey gradient walls and floor, a large soft box overhead and soft
// panels at the sides, for scenes that bring no light of their own.
Image studio(int width, int height);

// Writes both as Radiance .hdr files (night_sky.hdr, studio.hdr) into `dir`; false on failure.
bool writeEnvironments(const std::string& dir);

} // namespace assetgen
