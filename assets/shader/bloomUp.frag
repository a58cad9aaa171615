#version 430 core
// One step up the bloom chain: the smaller level, spread by a 3 x 3 tent of bilinear lookups
// (weights sum to 1), is added to this level by the blend state.
in vec2 uv;
out vec4 color;

uniform sampler2D source;

void main() {
  vec2 t = 1.0 / vec2(textureSize(source, 0));
  vec3 sum = 4.0 * texture(source, uv).rgb;
  sum += 2.0 * (texture(source, uv + vec2(t.x, 0.0)).rgb + texture(source, uv - vec2(t.x, 0.0)).rgb +
                texture(source, uv + vec2(0.0, t.y)).rgb + texture(source, uv - vec2(0.0, t.y)).rgb);
  sum += texture(source, uv + t).rgb + texture(source, uv - t).rgb +
         texture(source, uv + vec2(t.x, -t.y)).rgb + texture(source, uv + vec2(-t.x, t.y)).rgb;
  color = vec4(sum / 16.0, 1.0);
}
