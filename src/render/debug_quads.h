#pragma once

// The overlay of intermediate images (occlusion, blurred occlusion, normals; water reflection and
// refraction) drawn while the debug-quad switch is on.
void drawDebugQuads();
