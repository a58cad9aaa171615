#version 430 core
// The equirectangular image onto a cube-map face. The image's top row looks straight up, its
// centre column along -Z and its right quarter along +X; "rotation" (radians) turns the image
// about +Y, so what lay at direction d is seen at rotate(d).
in vec3 direction;
out vec4 color;

uniform sampler2D equirect;
uniform float rotation;

const float PI = 3.14159265;

void main() {
  vec3 d = normalize(direction);
  float c = cos(rotation), s = sin(rotation);
  // Undo the turn: look up where this direction came from.
  vec3 r = vec3(c * d.x - s * d.z, d.y, s * d.x + c * d.z);
  vec2 uv = vec2(0.5 + atan(r.x, -r.z) / (2.0 * PI), acos(clamp(r.y, -1.0, 1.0)) / PI);
  // The seam at u = 0 / 1 would pick a tiny mip from the jump in derivatives: read level 0.
  color = vec4(textureLod(equirect, uv, 0.0).rgb, 1.0);
}
