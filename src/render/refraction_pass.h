#pragma once

constexpr float indexOfRefraction = 1.1f;

// Back-face normals of the refractive objects into the scene's back-normals target.
void drawBackNormals();
// The refractive objects over the finished image in the bound multisampled target.
void drawRefraction();
