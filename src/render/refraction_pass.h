#pragma once

constexpr float indexOfRefraction = 1.1f;

// Units of the refraction program's two screen textures: clear of the material textures (26 and
// up); the pass binds nothing else.
constexpr int refractionEnvMapUnit = 7;
constexpr int refractionBackNormalsUnit = 8;

// Back-face normals of the refractive objects into the scene's back-normals target.
void drawBackNormals();
// The refractive objects over the finished image in the bound multisampled target.
void drawRefraction();
