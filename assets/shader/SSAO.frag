#version 430 core
// Ambient occlusion over the view-space G-buffer: 1 = open, lower = occluded.
//
// Each kernel sample picks a point in the hemisphere above the surface; where that point lands
// on screen, the G-buffer gives the visible surface, and that surface obscures this pixel by how
// high it rises above the tangent plane for its distance (near surfaces weigh most, so contacts
// and creases darken), fading to nothing at "radius". The measure is continuous (no depth
// comparison that flips between 0 and 1), so few samples already give a quiet image, and flat
// surfaces never obscure themselves.
//
// Interleaved sampling: the pixels of each 4 x 4 tile take different slices of the kernel (every
// 16th sample), each turned by its own rotation from the noise, so a pixel costs
// sampleKernelSize / 16 samples and the 4 x 4 blur that follows gathers the whole kernel again.
// Rotations repeat with the tile, so every blurred pixel sees the same set of directions: no
// grain. This keeps the pass affordable on a software rasteriser.
in vec2 TexCoords;
out float FragColor;

uniform sampler2D gPosition;
uniform sampler2D gNormal;
uniform sampler2D texNoise;  // 8 x 8 rotations in the xy plane (REPEAT); a 4 x 4 corner is used

uniform vec3 samples[64];
uniform int sampleKernelSize;
uniform float radius;
uniform float bias;
uniform float strength;
uniform mat4 projection;

vec3 fragPos;
vec3 normal;
mat3 TBN;
ivec2 size;

// How much the surface seen in the direction of one kernel sample obscures this pixel, 0 to 1.
float obscuranceBy(vec3 kernelSample) {
  vec3 samplePos = fragPos + TBN * kernelSample * radius;
  vec4 clip = projection * vec4(samplePos, 1.0);
  ivec2 at = ivec2((clip.xy / clip.w * 0.5 + 0.5) * vec2(size));
  bool onScreen = clip.w > 0.0 && all(greaterThanEqual(at, ivec2(0))) && all(lessThan(at, size));
  vec3 occluder = texelFetch(gPosition, clamp(at, ivec2(0), size - 1), 0).xyz;
  vec3 v = occluder - fragPos;
  float vv = dot(v, v);
  // Height above the tangent plane over distance, capped at 1; "bias" lifts the plane a little
  // so that curved or faceted surfaces stay clean.
  float rise = max(dot(v, normal) - bias, 0.0);
  float obscured = min(rise * radius / (vv + 0.05 * radius * radius), 1.0);
  // Range check: the weight falls to zero at "radius", so an object far in front of this pixel
  // (a sphere before a distant wall) casts no dark rim around its silhouette.
  float range = max(1.0 - vv / (radius * radius), 0.0);
  // Background holds the clear value (z = 0) and never obscures.
  return (onScreen && occluder.z < 0.0) ? obscured * range : 0.0;
}

void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  normal = texelFetch(gNormal, pixel, 0).xyz;
  // The clear value (no geometry here), or settings that ask for no occlusion at all.
  if (dot(normal, normal) < 0.25 || sampleKernelSize <= 0 || radius <= 0.0) {
    FragColor = 1.0;
    return;
  }
  size = textureSize(gPosition, 0);
  fragPos = texelFetch(gPosition, pixel, 0).xyz;

  // Tangent frame around the normal, turned by this pixel's rotation.
  vec3 randomVec = texelFetch(texNoise, pixel & 3, 0).xyz;
  vec3 tangent = randomVec - normal * dot(randomVec, normal);
  if (dot(tangent, tangent) < 1e-4) tangent = vec3(normal.z, 0.0, -normal.x);  // normal in the noise plane
  tangent = normalize(tangent);
  TBN = mat3(tangent, cross(normal, tangent), normal);

  int count = clamp(sampleKernelSize, 1, 64);
  int slice = (pixel.x & 3) + 4 * (pixel.y & 3);
  // The same number for every pixel, so the loop runs in step across a block of pixels.
  int perPixel = (count + 15) / 16;
  float obscurance = 0.0;
  // A do-while: a for loop would spend one more (masked) turn on a software rasteriser, which
  // runs the body even when no pixel needs it.
  int t = 0;
  do {
    int i = (slice + 16 * t) % count;  // fewer than 16 samples: tiles repeat them, turned
    // The kernel grows from 0.1 to about 1 along its 64 entries; a shorter count strides through
    // all of it, so every count reaches out to the full radius.
    obscurance += obscuranceBy(samples[(i * 64) / count]);
  } while (++t < perPixel);
  // "strength" scales the obscured share (linear, so the blur's average of the slices is exact).
  FragColor = clamp(1.0 - strength * obscurance / float(perPixel), 0.0, 1.0);
}
