#version 430 core
// A spot's map stores distance to the light over the far plane (w = 1 / far), linear like the
// cube maps; a directional map (w = 0) keeps the orthographic view's window depth, linear already.
in vec3 worldPos;

uniform vec4 lightPosition;

#include "mask_fragment.glsl"

void main() {
  alphaMaskCut();
  gl_FragDepth = lightPosition.w > 0.0 ? length(worldPos - lightPosition.xyz) * lightPosition.w
                                       : gl_FragCoord.z;
}
