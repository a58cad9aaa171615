#pragma once

// Run-time switches flipped by the input handlers.
struct RenderFlags {
  bool debugCamera = false;
  bool debugQuads = false;
  bool hud = false;
  bool wireframe = false;
  int shadowMode = 0;  // 0 soft, 1 hard, 2 none
  bool ssao = true;
  bool restartRequested = false;
  bool mouseLook = false;
  bool paused = false;  // Space: the demo time and the music stand still
  bool shaderReloadRequested = false;  // F6, handled by the frame loop
  bool sceneReloadRequested = false;   // F7, handled by the frame loop
  // Every view skips the draws wholly outside it (render/view_culling.h). Off only to compare:
  // the picture is the same either way.
  bool culling = true;
  // The water views first lay down the depth of their opaque draws with a depth-only program,
  // then shade only the nearest surface of each pixel (render/lit_pass.h). Off only to compare:
  // the picture is the same either way.
  bool depthPrepass = true;
  // Opaque draws go near to far, so the rasteriser's early depth test skips the shading of what
  // a nearer draw hides; off, they go grouped by program variant. Off only to compare.
  bool nearToFar = true;
  // The point lights' cube maps are drawn a face at a time; off, in one layered draw through a
  // geometry stage. Off only to compare: the maps are the same either way.
  bool shadowFaceDraws = true;
  // Seen from above the water, the pool basin's pixels under it come from the water's refraction
  // view, which has just lit them from the same eye, instead of being lit again. Off only to
  // compare: the water covers them with that view either way.
  bool poolFromWaterView = true;
  // A still light whose shadow map is re-rendered every frame (a cube map, or a spot's or sun's
  // map) keeps the depth of what no animation moves in a map of its own, drawn once: a frame
  // copies it in and draws only the moving occluders over it. Off only to compare: the maps are
  // the same either way.
  bool staticShadowCache = true;
};
