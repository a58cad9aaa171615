#version 430 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 18) out;

uniform mat4 shadowMatrices[6];
uniform vec3 lightPos;
uniform int doubleSided;  // 1: the material's back faces cast shadows too
uniform int shadowLayer;  // this light's cube in the cube-map array
// Bit f set: the draw's box lies wholly outside face f (render/point_shadow_pass.cpp), which is
// then skipped for all its triangles.
uniform int skippedFaces;

out vec3 fromLight;
// Alpha-masked materials: the base colour's inputs, renamed on the way (see pointShadow.frag).
#ifdef ALPHA_MASK
in vec2 texCoord[];
out vec2 gTexCoord;
#ifdef TEXCOORD_1
in vec2 texCoord1[];
out vec2 gTexCoord1;
#endif
#ifdef VERTEX_COLOR
in vec4 vertexColor[];
out vec4 gVertexColor;
#endif
#endif

void passMask(int k) {
#ifdef ALPHA_MASK
  gTexCoord = texCoord[k];
#ifdef TEXCOORD_1
  gTexCoord1 = texCoord1[k];
#endif
#ifdef VERTEX_COLOR
  gVertexColor = vertexColor[k];
#endif
#endif
}

void main() {
  vec3 p0 = gl_in[0].gl_Position.xyz, p1 = gl_in[1].gl_Position.xyz, p2 = gl_in[2].gl_Position.xyz;
  // A triangle turned away from the light is culled on every face anyway (back faces are
  // culled): skip it before emitting anything. Double-sided ones are drawn without culling.
  if (doubleSided == 0 && dot(cross(p1 - p0, p2 - p0), lightPos - p0) <= 0.0) return;
  for (int face = 0; face < 6; ++face) {
    if ((skippedFaces & (1 << face)) != 0) continue;
    vec4 c0 = shadowMatrices[face] * gl_in[0].gl_Position;
    vec4 c1 = shadowMatrices[face] * gl_in[1].gl_Position;
    vec4 c2 = shadowMatrices[face] * gl_in[2].gl_Position;
    // A triangle wholly outside one side of this face's frustum cannot land on it: skip the face
    // instead of leaving it to the clipper (most triangles touch one or two faces only).
    vec3 w = vec3(c0.w, c1.w, c2.w);
    vec3 x = vec3(c0.x, c1.x, c2.x), y = vec3(c0.y, c1.y, c2.y), z = vec3(c0.z, c1.z, c2.z);
    if (all(lessThan(x, -w)) || all(greaterThan(x, w)) || all(lessThan(y, -w)) ||
        all(greaterThan(y, w)) || all(lessThan(z, -w))) {
      continue;
    }
    gl_Layer = 6 * shadowLayer + face;
    fromLight = p0 - lightPos;
    passMask(0);
    gl_Position = c0;
    EmitVertex();
    fromLight = p1 - lightPos;
    passMask(1);
    gl_Position = c1;
    EmitVertex();
    fromLight = p2 - lightPos;
    passMask(2);
    gl_Position = c2;
    EmitVertex();
    EndPrimitive();
  }
}
