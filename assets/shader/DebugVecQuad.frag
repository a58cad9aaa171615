#version 430 core
// A three-channel image as colour. The absolute value shows colours unchanged and unit normals
// by axis: facing the camera blue, up or down green, sideways red; no geometry stays black.
in vec2 TexCoords;
out vec4 FragColor;

uniform sampler2D image;  // unit 0

void main() {
  vec3 v = clamp(abs(texture(image, TexCoords).rgb), 0.0, 1.0);
  FragColor = vec4(v, 1.0);
}
