#version 430 core
// One triangle over a cube-map face ("face": 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z); "direction" is
// the world direction of each texel, linear across the face, so it interpolates exactly.
// Texel (s, t) of a face lies at framebuffer (s, t): the GL cube-map table read backwards.
uniform int face;
out vec3 direction;

void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vec2 p = corner * 2.0 - 1.0;  // sc, tc
  vec3 d;
  if (face == 0) d = vec3(1.0, -p.y, -p.x);
  else if (face == 1) d = vec3(-1.0, -p.y, p.x);
  else if (face == 2) d = vec3(p.x, 1.0, p.y);
  else if (face == 3) d = vec3(p.x, -1.0, -p.y);
  else if (face == 4) d = vec3(p.x, -p.y, 1.0);
  else d = vec3(-p.x, -p.y, -1.0);
  direction = d;
  gl_Position = vec4(p, 0.0, 1.0);
}
