#version 430 core
// A one-channel image as grey: 0 black, 1 white (occlusion: dark where occluded).
in vec2 TexCoords;
out vec4 FragColor;

uniform sampler2D image;  // unit 0

void main() {
  float v = clamp(texture(image, TexCoords).r, 0.0, 1.0);
  FragColor = vec4(vec3(v), 1.0);
}
