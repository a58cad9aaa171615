// Skinning in the vertex stages that draw scene meshes. With SKINNED the vertex moves by the
// weighted sum of its joints' matrices (layout in render/deform_gpu.h); the mesh's model matrix
// is then the identity, as glTF ignores the skinned mesh's own node. Without it these are no-ops.
#ifdef SKINNED
layout(location = 12) in uvec4 aJoints0;
layout(location = 13) in uvec4 aJoints1;
layout(location = 14) in vec4 aWeights0;
layout(location = 15) in vec4 aWeights1;
layout(binding = 33) uniform samplerBuffer jointMatrices;

mat4 skinSum;

mat4 jointMatrix(uint joint) {
  int t = int(joint) * 4;
  return mat4(texelFetch(jointMatrices, t), texelFetch(jointMatrices, t + 1),
              texelFetch(jointMatrices, t + 2), texelFetch(jointMatrices, t + 3));
}

void beginSkin() {
  skinSum = aWeights0.x * jointMatrix(aJoints0.x) + aWeights0.y * jointMatrix(aJoints0.y) +
            aWeights0.z * jointMatrix(aJoints0.z) + aWeights0.w * jointMatrix(aJoints0.w) +
            aWeights1.x * jointMatrix(aJoints1.x) + aWeights1.y * jointMatrix(aJoints1.y) +
            aWeights1.z * jointMatrix(aJoints1.z) + aWeights1.w * jointMatrix(aJoints1.w);
}
vec4 skinPosition(vec3 p) { return skinSum * vec4(p, 1.0); }
// Tangents move with the surface.
vec3 skinDirection(vec3 t) { return mat3(skinSum) * t; }
// Normals go through the inverse transpose, so that a joint scaled unevenly keeps them square to
// the surface. The cofactor matrix is that times the determinant: the callers normalise, and the
// determinant's sign keeps the normal outwards under a mirroring joint.
vec3 skinNormal(vec3 n) {
  mat3 m = mat3(skinSum);
  mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
  return cofactor * n * sign(determinant(m));
}
#else
void beginSkin() {}
vec4 skinPosition(vec3 p) { return vec4(p, 1.0); }
vec3 skinDirection(vec3 t) { return t; }
vec3 skinNormal(vec3 n) { return n; }
#endif
