#version 430 core
// Hemisphere ambient occlusion over the view-space G-buffer. 1 = open, 0 = fully occluded.
in vec2 TexCoords;
out float FragColor;

uniform sampler2D gPosition;
uniform sampler2D gNormal;
uniform sampler2D texNoise;  // 8 x 8 rotations, tiled over the target

uniform vec3 samples[64];
uniform int sampleKernelSize;
uniform float radius;
uniform float bias;
uniform float strength;
uniform mat4 projection;

void main() {
  ivec2 size = textureSize(gPosition, 0);
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec3 normal = texelFetch(gNormal, pixel, 0).xyz;
  if (dot(normal, normal) < 0.25) {  // background: nothing to occlude
    FragColor = 1.0;
    return;
  }
  normal = normalize(normal);
  vec3 fragPos = texelFetch(gPosition, pixel, 0).xyz;

  // Tangent frame around the normal, turned by the tiled noise so neighbouring pixels sample
  // differently (the blur then averages one 8 x 8 tile away).
  vec3 randomVec = texture(texNoise, TexCoords * vec2(size) / 8.0).xyz;
  vec3 tangent = randomVec - normal * dot(randomVec, normal);
  if (dot(tangent, tangent) < 1e-4) tangent = cross(normal, vec3(0.0, 0.0, 1.0)) + vec3(1e-3, 0.0, 0.0);
  tangent = normalize(tangent);
  mat3 TBN = mat3(tangent, cross(normal, tangent), normal);

  int count = clamp(sampleKernelSize, 0, 64);
  // Occluders must rise above the tangent plane by more than this: coplanar texels never count,
  // whatever the angle, so flat floors stay clean.
  float planeBias = bias + 0.002 * -fragPos.z;
  float occlusion = 0.0;
  for (int i = 0; i < count; ++i) {
    // The kernel grows from 0.1 to about 1 along its 64 entries; a shorter count strides through
    // all of it, so every count reaches out to the full radius.
    vec3 samplePos = fragPos + TBN * samples[(i * 64) / count] * radius;
    vec4 offset = projection * vec4(samplePos, 1.0);
    vec2 uv = offset.xy / offset.w * 0.5 + 0.5;
    if (offset.w <= 0.0 || any(lessThan(uv, vec2(0.0))) || any(greaterThanEqual(uv, vec2(1.0))))
      continue;
    vec3 occluder = texelFetch(gPosition, ivec2(uv * vec2(size)), 0).xyz;
    if (occluder.z >= 0.0) continue;  // background holds the clear value: never an occluder
    // Occluded when the visible surface there lies in front of the sample and above the plane.
    bool inFront = occluder.z >= samplePos.z + bias;
    bool abovePlane = dot(normal, occluder - fragPos) > planeBias;
    // Range check: only surfaces within about the radius count, so an object far in front of
    // this pixel (a sphere before a distant wall) casts no dark rim around its silhouette.
    float range = 1.0 - smoothstep(radius, 2.0 * radius, distance(occluder, fragPos));
    occlusion += (inFront && abovePlane) ? range : 0.0;
  }
  float open = count > 0 ? 1.0 - occlusion / float(count) : 1.0;
  FragColor = pow(clamp(open, 0.0, 1.0), max(strength, 0.0));
}
