#pragma once

// The environment drawn behind the scene where nothing else was drawn (depth still 1), through
// the active camera; nothing without an environment or with its background switched off.
void drawSky();
// The same for a water texture, through the active camera or its mirror image at the water.
void drawSkyForWater(bool mirrored);
