#pragma once

// The forward PBR pass over the scene's non-refractive meshes, then the pool.
void drawLitScene();
// The same meshes without ambient occlusion, from the active camera or its mirror image.
void drawSceneForWater(bool mirrored);
void drawPool(bool mirrored, bool fog);
