// Copies of one mesh placed inside their node (EXT_mesh_gpu_instancing): each copy's T x R x S
// comes per instance from locations 8 to 11. A draw without copies leaves that array off, and the
// constant value it reads then is the identity (render/mesh_gpu.cpp): one program draws both.
layout(location = 8) in mat4 aInstance;

vec4 instancePosition(vec4 p) { return aInstance * p; }
// Tangents move with the surface.
vec3 instanceDirection(vec3 t) { return mat3(aInstance) * t; }
// Normals go through the cofactor matrix (the inverse transpose times the determinant), so that an
// unevenly scaled copy keeps them square to its surface; dividing by |det|^(2/3) keeps their
// length under an even scale (exactly 1 for the identity), and the determinant's sign keeps them
// outwards for a mirrored copy. The model's normal matrix applies after this.
vec3 instanceNormal(vec3 n) {
  mat3 m = mat3(aInstance);
  mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
  float d = determinant(m);
  return cofactor * n * (sign(d) / pow(max(abs(d), 1e-30), 2.0 / 3.0));
}
