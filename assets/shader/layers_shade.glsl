// A fragment of a material with KHR_materials_* layers, lit as texture_pbr.frag lights the core
// material: point, spot and directional lights with their shadows, then the image light (or the
// flat ambient), emission on top. Included by texture_pbr.frag after everything it uses.
#ifdef MATERIAL_LAYERS

#ifdef TRANSMISSION
// The opaque scene behind, resolved, with its mipmaps: rougher surfaces read coarser levels.
layout(binding = 40) uniform sampler2D transmissionScene;
uniform mat4 viewProjMatrix;
uniform mat4 modelMatrix;

// Where a ray leaving the surface at `exit` meets the copy of the scene, read through a lobe of
// this roughness; with image light the environment fills in where the copy holds nothing.
vec3 sceneBehind(vec3 exit, vec3 direction, float lod, float roughness) {
  vec4 clip = viewProjMatrix * vec4(exit, 1.0);
  vec2 uv = clip.xy / max(clip.w, 1e-4) * 0.5 + 0.5;
  vec4 scene = textureLod(transmissionScene, uv, lod);
#ifdef IMAGE_LIGHT
  return scene.rgb + (1.0 - clamp(scene.a, 0.0, 1.0)) * environmentIntensity *
                         environmentRadiance(direction, roughness);
#else
  return scene.rgb;
#endif
}

// The path through the volume from the front to the back surface for an ior: bent by the ior,
// as long as the thickness in world units (0 for a thin wall).
vec3 volumeRay(vec3 n, vec3 v, float thickness, float ior) {
  vec3 refracted = normalize(refract(-v, n, 1.0 / ior));
  vec3 modelScale = vec3(length(modelMatrix[0].xyz), length(modelMatrix[1].xyz),
                         length(modelMatrix[2].xyz));
  return refracted * thickness * modelScale;
}
#endif

#ifdef IMAGE_LIGHT
// imageLight (image_light.glsl) with the layers: the specular layer's grazing reflectance, the
// film, the grain's bent reflection, the sheen and the coat.
vec3 layeredImageLight(Brdf b, float metallic, float roughness, float occlusion) {
  float nDotV = max(dot(b.n, b.v), 1e-4);
  vec2 ab = texture(brdfTable, vec2(nDotV, roughness)).rg;
  vec3 f0 = b.f0;
#ifdef IRIDESCENCE
  f0 = mix(f0, layers.iridescenceF, layers.iridescence);
#endif
  vec3 fssEss = f0 * ab.x + layers.f90 * ab.y;
  float ems = 1.0 - (ab.x + ab.y);
  vec3 fAvg = f0 + (1.0 - f0) / 21.0;
  vec3 fmsEms = fssEss * fAvg / (1.0 - ems * fAvg) * ems;
  vec3 kD = b.diffuse * PI * (1.0 - fssEss - fmsEms);
  vec3 irradiance = environmentIrradiance(b.n);
  vec3 reflected = reflect(-b.v, b.n);
#ifdef ANISOTROPY
  // The grain bends the reflected ray toward the plane across it, less so on rough surfaces.
  vec3 grainTangent = cross(layers.bt, b.v);
  vec3 grainNormal = cross(grainTangent, layers.bt);
  float bend = 1.0 - layers.strength * (1.0 - roughness);
  bend *= bend;
  reflected = reflect(-b.v, normalize(mix(grainNormal, b.n, bend * bend)));
#endif
  vec3 radiance = environmentRadiance(reflected, roughness);
  float specularOcclusion =
      clamp(pow(nDotV + occlusion, exp2(-16.0 * roughness - 1.0)) - 1.0 + occlusion, 0.0, 1.0);
  vec3 color = (fssEss * radiance + fmsEms * irradiance) * specularOcclusion + kD * irradiance * occlusion;
#ifdef SHEEN
  // The sheen's lobe is wide: the cosine-weighted mean of the environment stands in for its
  // prefiltered light.
  color = color * (1.0 - layers.sheenScaleV) +
          layers.sheenColor * (sheenAlbedo(nDotV, layers.sheenRoughness) * occlusion) * irradiance;
#endif
#ifdef CLEARCOAT
  vec2 coatAb = texture(brdfTable, vec2(layers.coatNDotV, layers.coatRoughness)).rg;
  vec3 coatRadiance = environmentRadiance(reflect(-b.v, layers.coatN), layers.coatRoughness);
  color = color * (1.0 - layers.coat * layers.coatFresnel) +
          layers.coat * (0.04 * coatAb.x + coatAb.y) * coatRadiance * specularOcclusion;
#endif
  return environmentIntensity * color;
}
#endif

vec4 layeredColor() {
  vec4 base = materialBaseColor();
  float roughness, metallic;
  vec3 specularColor = specularColorFactor;
#ifdef SPECULAR_GLOSSINESS
  // Glossiness is smoothness; the specular colour is the reflectance head-on (ior 0).
  vec4 sg = vec4(1.0, 1.0, 1.0, glossinessFactor);
#ifdef METALLIC_ROUGHNESS_MAP
  sg *= texture(metallicRoughnessMap, slotUV(metallicRoughnessTexCoord, metallicRoughnessTransform));
#endif
  specularColor *= sg.rgb;
  roughness = clamp(1.0 - sg.a, 0.04, 1.0);
  metallic = 0.0;
#else
  vec2 rm = materialRoughnessMetallic();
  roughness = clamp(rm.x, 0.04, 1.0);
  metallic = clamp(rm.y, 0.0, 1.0);
#endif
  float specularWeight = specularFactor;
#ifdef SPECULAR_MAP
  specularWeight *= specularTexel().a;
#endif
#ifdef SPECULAR_COLOR_MAP
  specularColor *= specularColorTexel().rgb;
#endif

  float occlusion = materialOcclusion();
  float screenOcclusion = aoOn == 1 ? texture(ssaoMap, clipPos.xy / clipPos.w * 0.5 + 0.5).r : 1.0;
  occlusion *= screenOcclusion;
  vec3 ng = normalize(worldNormal);
  if (!gl_FrontFacing) ng = -ng;
  vec3 n = materialNormal(ng, worldPos);
  vec3 v = towardsEye(worldPos, camera_world);
  Brdf b = brdfSetup(n, v, base.rgb, metallic, roughness);

  // The dielectric reflects by its ior, tinted and weighted by the specular layer; a metal by
  // its base colour.
  float r = (materialIor - 1.0) / (materialIor + 1.0);
  vec3 dielectricF0 = min(vec3(r * r) * specularColor, vec3(1.0)) * specularWeight;
  b.f0 = mix(dielectricF0, base.rgb, metallic);
  layers.f90 = vec3(mix(specularWeight, 1.0, metallic));

#ifdef IRIDESCENCE
  float iridescence = iridescenceFactor;
#ifdef IRIDESCENCE_MAP
  iridescence *= iridescenceTexel().r;
#endif
  float filmThickness = iridescenceThicknessRange.y;
#ifdef IRIDESCENCE_THICKNESS_MAP
  filmThickness = mix(iridescenceThicknessRange.x, iridescenceThicknessRange.y,
                      iridescenceThicknessTexel().g);
#endif
  layers.iridescence = iridescence;
  layers.iridescenceF = mix(filmFresnel(iridescenceIor, b.nDotV, filmThickness, dielectricF0),
                            filmFresnel(iridescenceIor, b.nDotV, filmThickness, base.rgb), metallic);
#endif

#ifdef ANISOTROPY
  vec2 direction = vec2(1.0, 0.0);
  float strength = anisotropyStrength;
  vec2 frameUV = texCoord;
#ifdef NORMAL_MAP
  frameUV = slotUV(normalTexCoord, normalTransform);
#endif
#ifdef ANISOTROPY_MAP
  vec3 grain = anisotropyTexel().rgb;
  direction = grain.rg * 2.0 - 1.0;
  strength *= grain.b;
#endif
  direction = mat2(anisotropyRotation.x, anisotropyRotation.y, -anisotropyRotation.y,
                   anisotropyRotation.x) * direction;
  mat3 frame = layerFrame(ng, worldPos, frameUV);
  vec3 t = frame * vec3(direction, 0.0);
  t -= n * dot(n, t);
  t = dot(t, t) > 1e-20 ? normalize(t) : normalize(cross(n, abs(n.y) < 0.99 ? vec3(0, 1, 0) : vec3(1, 0, 0)));
  layers.t = t;
  layers.bt = cross(n, t);
  float alpha = roughness * roughness;
  layers.at = mix(alpha, 1.0, strength * strength);
  layers.strength = strength;
  layers.ab = alpha;
#endif

#ifdef CLEARCOAT
  float coat = clearcoatFactor;
#ifdef CLEARCOAT_MAP
  coat *= clearcoatTexel().r;
#endif
  float coatRoughness = clearcoatRoughnessFactor;
#ifdef CLEARCOAT_ROUGHNESS_MAP
  coatRoughness *= clearcoatRoughnessTexel().g;
#endif
  coatRoughness = clamp(coatRoughness, 0.04, 1.0);
  vec3 coatN = ng;
#ifdef CLEARCOAT_NORMAL_MAP
  {
    vec2 uv = slotUV(clearcoatNormalTexCoord, clearcoatNormalTransform);
    vec3 m = clearcoatNormalTexel().xyz * 2.0 - 1.0;
    m.xy *= clearcoatNormalScale;
    mat3 coatFrame = layerFrame(ng, worldPos, uv);
    float scale = max(dot(coatFrame[0], coatFrame[0]), dot(coatFrame[1], coatFrame[1]));
    vec3 perturbed = normalize(mat3(coatFrame[0], coatFrame[1], ng * sqrt(scale)) * m);
    coatN = scale > 1e-20 ? perturbed : ng;
  }
#endif
  layers.coat = coat;
  layers.coatN = coatN;
  layers.coatRoughness = coatRoughness;
  float coatA = coatRoughness * coatRoughness;
  layers.coatA2 = coatA * coatA;
  layers.coatNDotV = max(dot(coatN, v), 1e-4);
  layers.coatVisV = sqrt(layers.coatNDotV * layers.coatNDotV * (1.0 - layers.coatA2) + layers.coatA2);
  layers.coatFresnel = schlick(vec3(0.04), vec3(1.0), layers.coatNDotV).x;
#endif

#ifdef SHEEN
  vec3 sheenColor = sheenColorFactor;
#ifdef SHEEN_COLOR_MAP
  sheenColor *= sheenColorTexel().rgb;
#endif
  float sheenRoughness = sheenRoughnessFactor;
#ifdef SHEEN_ROUGHNESS_MAP
  sheenRoughness *= sheenRoughnessTexel().a;
#endif
  // Below this the lobe is too narrow for its albedo table.
  sheenRoughness = max(sheenRoughness, 0.07);
  layers.sheenColor = sheenColor;
  layers.sheenRoughness = sheenRoughness;
  layers.sheenAlpha = sheenRoughness * sheenRoughness;
  float sheenPeak = max(sheenColor.r, max(sheenColor.g, sheenColor.b));
  layers.sheenScaleV = sheenPeak * sheenAlbedo(b.nDotV, sheenRoughness);
#endif

#ifdef TRANSMISSION
  float transmission = transmissionFactor;
#ifdef TRANSMISSION_MAP
  transmission *= transmissionTexel().r;
#endif
  // The light that goes through is the diffuse light's share; metals let nothing through.
  layers.transmission = transmission * (1.0 - metallic);
  b.diffuse *= 1.0 - transmission;
  layers.tint = base.rgb;
  // An ior near 1 bends (and so blurs) little.
  float refractionRoughness = roughness * clamp(materialIor * 2.0 - 2.0, 0.0, 1.0);
  float ra = refractionRoughness * refractionRoughness;
  layers.transmissionA2 = max(ra * ra, 1e-6);
  vec3 ray = vec3(0.0);
  layers.absorbed = vec3(1.0);
#ifdef VOLUME
  float thickness = thicknessFactor;
#ifdef THICKNESS_MAP
  thickness *= thicknessTexel().g;
#endif
  ray = volumeRay(n, v, thickness, max(materialIor, 1.0));
  // Beer-Lambert: the attenuation colour is what is left after the attenuation distance.
  layers.absorbed = pow(max(attenuationColor, vec3(1e-4)),
                        vec3(length(ray) * attenuationDistanceInverse));
#endif
#endif

  vec3 lo = pointLighting(ng, b) + projectedLighting(ng, b);
  lo *= mix(1.0, screenOcclusion, 0.5);

#ifdef IMAGE_LIGHT
  vec3 ambient = layeredImageLight(b, metallic, roughness, occlusion);
#elif defined(SPECULAR_GLOSSINESS)
  // The flat ambient takes the surface's reflectance: diffuse and specular.
  vec3 ambient = ambientLevel * (b.diffuse * PI + b.f0) * occlusion;
#else
  // As the core's: the base colour, for a metal through its reflectance.
  vec3 ambient = ambientLevel * (b.diffuse * PI + metallic * b.f0) * occlusion;
#endif

#ifdef TRANSMISSION
  // What lies behind, seen through the surface: read where the (bent) ray leaves the volume,
  // blurred by the refraction's roughness, tinted by the base colour and the volume.
  float lod = log2(float(textureSize(transmissionScene, 0).x)) * refractionRoughness;
  vec3 behind;
#ifdef DISPERSION
  // Each colour channel bends by its own ior, spread about the ior by the dispersion.
  float spread = (materialIor - 1.0) * 0.025 * dispersion;
  vec3 iors = vec3(materialIor - spread, materialIor, materialIor + spread);
  for (int c = 0; c < 3; ++c) {
    vec3 channelRay = volumeRay(n, v, thickness, max(iors[c], 1.0));
    behind[c] = sceneBehind(worldPos + channelRay, normalize(channelRay), lod, refractionRoughness)[c];
  }
#else
  behind = sceneBehind(worldPos + ray, length(ray) > 0.0 ? normalize(ray) : -v, lod,
                       refractionRoughness);
#endif
  vec3 through = schlick(b.f0, layers.f90, b.nDotV);
  vec3 transmitted = layers.transmission * (1.0 - through) * layers.tint * layers.absorbed * behind;
#ifdef SHEEN
  transmitted *= 1.0 - layers.sheenScaleV;
#endif
#ifdef CLEARCOAT
  transmitted *= 1.0 - layers.coat * layers.coatFresnel;
#endif
  ambient += transmitted;
#endif

  vec3 emission = materialEmission();
#ifdef CLEARCOAT
  // Emission too lies under the coat.
  emission *= 1.0 - layers.coat * layers.coatFresnel;
#endif
  return vec4(ambient + lo + emission, materialAlpha(base.a));
}
#endif
