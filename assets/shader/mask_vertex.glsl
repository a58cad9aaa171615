// Vertex side of the alpha-mask cut in geometry-only programs (shadows, occlusion geometry,
// glass): with ALPHA_MASK the inputs of the base colour are passed on to material.glsl.
#ifdef ALPHA_MASK
out vec2 texCoord;
#ifdef TEXCOORD_1
layout(location = 4) in vec2 aTexCoord1;
out vec2 texCoord1;
#endif
#ifdef VERTEX_COLOR
layout(location = 3) in vec4 aColor;
out vec4 vertexColor;
#endif
#endif

void passMaskInputs(vec2 uv) {
#ifdef ALPHA_MASK
  texCoord = uv;
#ifdef TEXCOORD_1
  texCoord1 = aTexCoord1;
#endif
#ifdef VERTEX_COLOR
  vertexColor = aColor;
#endif
#endif
}
