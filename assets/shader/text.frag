#version 430 core
// The glyph bitmap's red channel is its coverage, used as alpha.
in vec2 texCoords;

layout (binding = 0) uniform sampler2D glyph;
uniform vec3 textColor;

out vec4 color;

void main() {
    color = vec4(textColor, texture(glyph, texCoords).r);
}
