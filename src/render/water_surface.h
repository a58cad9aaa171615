#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "render/debug_quads.h"
#include "render/shader.h"
#include "scene/box.h"
#include "scene/mesh.h"

struct MPointLight;

// World height of the water plane; the mirrored views mirror at it.
constexpr float waterHeight = 13.0f;

// Side of the noise texture of random directions that ripples the water.
constexpr int waterNoiseSize = 64;

// The flat water surface made from the root node named "Water".
struct WaterSurface {
  std::unique_ptr<Shader> program;
  std::unique_ptr<Shader> debugProgram;
  Mesh mesh;
  GlFramebuffer reflectionFramebuffer;
  GlFramebuffer refractionFramebuffer;
  GlTexture reflectionTexture;
  int reflectionWidth = 0, reflectionHeight = 0;  // half the refraction's
  GlTexture refractionTexture;
  int refractionWidth = 0, refractionHeight = 0;  // the frame's x [water] viewScale
  // The eye the refraction view last looked through from above the water (what lies under it
  // from that eye); all zero when it last looked from below, or never.
  glm::mat4 refractionEyeAbove{0.0f};
  GlRenderbuffer reflectionDepth;
  GlRenderbuffer refractionDepth;
  GlTexture noiseTexture;
  DebugQuad reflectionQuad;  // row 2 of the debug overlay
  DebugQuad refractionQuad;
  GlSampler noiseSampler;  // linear filtering for the noise while the water is drawn

  explicit WaterSurface(Mesh waterMesh);
  // Makes both views' targets for a frame of `frameW` x `frameH` and the settings' view scale;
  // nothing happens when they have those sizes already.
  void resize(int frameW, int frameH);
  // Replaces the water program (a variant of the same files) and gives it its texture units.
  void useProgram(std::unique_ptr<Shader> waterProgram);
  // The texture units the program keeps: sent with a new program and after a rebuild.
  void sendConstants() const;
  void renderWaterTextures();
  void drawWater(const glm::mat4& viewProjection, const glm::vec3& cameraPos,
                 const glm::vec3& lightPos, const std::vector<SceneTexture>& textures,
                 bool debugCam);
};

// Which side of the water the camera is on decides what fills each texture: at or above the
// plane the pool is mirrored into the reflection and the scene fills the refraction, below it
// the other way round.
inline bool cameraAtOrAboveWater(float cameraY) { return cameraY >= waterHeight; }

// 64 x 64 unit directions in the xy plane, two draws each (y from the first, x from the second).
// `draw` yields values in [0, 1]; the demo uses the process-wide random sequence.
std::vector<glm::vec3> makeWaterNoise(const std::function<float()>& draw);

// The light whose highlight the water shows: the fourth light; with fewer, the last one; with
// none, a point high above the middle of the water.
glm::vec3 waterLightPosition(const std::vector<std::shared_ptr<MPointLight>>& lights);

// The refraction view's side for a frame side and the settings' view scale: rounded, at least 1.
int waterViewSide(int frameSide, float viewScale);
