#pragma once

#include <functional>

#include <glm/glm.hpp>

struct Shader;

// The forward PBR pass over the scene's non-refractive meshes, then the pool.
void drawLitScene();
// The lit pass's opaque draws (the non-refractive meshes' opaque and masked primitives, then the
// pool basin), from the active camera, culled and ordered as the pass draws them, with the
// variants of `family` for their features; each variant gets the view ("viewProjMatrix",
// "camera_world", "waterClip") and then `prepare`, each draw its transform and the base colour
// and alpha cut of its material. The benchmark's overdraw count.
void drawLitGeometry(const Shader& family, const std::function<void(const Shader&)>& prepare = {});
// Which of the blended primitives a draw takes: those whose centre lies deeper in the view than
// every refractive object (before the glass, which then shows them bent), the others (over the
// glass), or all.
enum class BlendedLayer { BehindGlass, InFrontOfGlass, All };
// The blended primitives of the non-refractive meshes of `layer`, far to near, over the finished
// opaque picture and the water.
void drawBlendedScene(BlendedLayer layer = BlendedLayer::All);
// The primitives whose material transmits light (KHR_materials_transmission), far to near, over
// the finished picture: they see the opaque scene through its copy (Scene::sceneCopyColor,
// which they give its mipmaps). Nothing without such primitives or a copy.
void drawTransmissiveScene();
// The same meshes, opaque then blended, without ambient occlusion, from the active camera or its mirror image.
void drawSceneForWater(bool mirrored);
// One water view: drawSceneForWater, then the pool basin without fog. With app.flags.depthPrepass
// (and the scene's depth-only program) the depth of the opaque draws and the basin is laid down
// first and they are shaded only where they are the nearest surface.
void drawWaterView(bool mirrored);
// The pool basin alone with its own program; nothing when the scene has no pool.
void drawPool(bool mirrored, bool fog);

// The camera position the shaders see in the mirrored water view: the height mirrored at the
// water plane (20 gives 6; below -13 the mirror is the plane y = -13, so -20 gives -6).
glm::vec3 mirroredCameraWorld(const glm::vec3& position);
