// Light from the environment image, shared by the lit programs (built with IMAGE_LIGHT). Needs
// common.glsl. Diffuse light from nine spherical-harmonic coefficients of the irradiance (over
// pi); specular light from the GGX-prefiltered cube through the split-sum table, with the energy
// that single scattering loses on rough surfaces given back (Fdez-Aguera's multiple-scattering
// term), so a white surface in a white furnace shows exactly the furnace.
layout(binding = 31) uniform samplerCube specularMap;
layout(binding = 32) uniform sampler2D brdfTable;
uniform vec3 irradianceSH[9];
uniform float specularMaxLevel;     // mip of roughness 1
uniform float environmentIntensity;

vec3 environmentIrradiance(vec3 n) {
  return max(irradianceSH[0] * 0.282095 +
             (irradianceSH[1] * n.y + irradianceSH[2] * n.z + irradianceSH[3] * n.x) * 0.488603 +
             (irradianceSH[4] * (n.x * n.y) + irradianceSH[5] * (n.y * n.z) +
              irradianceSH[7] * (n.x * n.z)) * 1.092548 +
             irradianceSH[6] * (0.315392 * (3.0 * n.z * n.z - 1.0)) +
             irradianceSH[8] * (0.546274 * (n.x * n.x - n.y * n.y)),
             vec3(0.0));
}

// The environment along direction d through a lobe of this roughness.
vec3 environmentRadiance(vec3 d, float roughness) {
  return textureLod(specularMap, d, roughness * specularMaxLevel).rgb;
}

// Image light on a surface: `albedo` and `metallic` as the material gives them, `occlusion`
// the material's and the screen's together. Specular occlusion (Lagarde) darkens reflections in
// creases by how much of the visible cone the occlusion leaves.
vec3 imageLight(Brdf b, vec3 albedo, float metallic, float roughness, float occlusion) {
  float nDotV = max(dot(b.n, b.v), 1e-4);
  vec2 ab = texture(brdfTable, vec2(nDotV, roughness)).rg;
  vec3 fssEss = b.f0 * ab.x + ab.y;
  float ems = 1.0 - (ab.x + ab.y);
  vec3 fAvg = b.f0 + (1.0 - b.f0) / 21.0;
  vec3 fmsEms = fssEss * fAvg / (1.0 - ems * fAvg) * ems;
  vec3 kD = albedo * (1.0 - metallic) * (1.0 - fssEss - fmsEms);
  vec3 irradiance = environmentIrradiance(b.n);
  vec3 radiance = environmentRadiance(reflect(-b.v, b.n), roughness);
  float specularOcclusion =
      clamp(pow(nDotV + occlusion, exp2(-16.0 * roughness - 1.0)) - 1.0 + occlusion, 0.0, 1.0);
  return environmentIntensity *
         ((fssEss * radiance + fmsEms * irradiance) * specularOcclusion + kD * irradiance * occlusion);
}
