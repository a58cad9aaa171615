#version 430 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 18) out;

uniform mat4 shadowMatrices[6];

out vec4 fragPos;

void main() {
  for (int face = 0; face < 6; ++face) {
    vec4 clip[3];
    for (int i = 0; i < 3; ++i) clip[i] = shadowMatrices[face] * gl_in[i].gl_Position;
    // A triangle wholly outside one plane of this face's frustum cannot land on it: skip the face
    // instead of leaving the work to the clipper (most triangles touch one or two faces only).
    bvec3 out0 = lessThan(vec3(clip[0].x, clip[1].x, clip[2].x), -vec3(clip[0].w, clip[1].w, clip[2].w));
    bvec3 out1 = greaterThan(vec3(clip[0].x, clip[1].x, clip[2].x), vec3(clip[0].w, clip[1].w, clip[2].w));
    bvec3 out2 = lessThan(vec3(clip[0].y, clip[1].y, clip[2].y), -vec3(clip[0].w, clip[1].w, clip[2].w));
    bvec3 out3 = greaterThan(vec3(clip[0].y, clip[1].y, clip[2].y), vec3(clip[0].w, clip[1].w, clip[2].w));
    bvec3 out4 = lessThan(vec3(clip[0].z, clip[1].z, clip[2].z), -vec3(clip[0].w, clip[1].w, clip[2].w));
    if (all(out0) || all(out1) || all(out2) || all(out3) || all(out4)) continue;
    gl_Layer = face;
    for (int i = 0; i < 3; ++i) {
      fragPos = gl_in[i].gl_Position;
      gl_Position = clip[i];
      EmitVertex();
    }
    EndPrimitive();
  }
}
