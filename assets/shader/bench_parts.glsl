// Switches of the benchmark's cost table (vorbel-bench): each leaves one part of the lit shading
// out, so the time it saves is that part's cost. The demo never sets them. Included by the lit
// programs after their feature defines and before the rest of their includes; the switches for
// the lights and their shadow taps act in lighting.glsl and projected_lights.glsl.
#ifdef BENCH_NO_MATERIAL_MAPS
#undef BASE_COLOR_MAP
#undef METALLIC_ROUGHNESS_MAP
#undef OCCLUSION_MAP
#undef NORMAL_MAP
#undef EMISSIVE_MAP
#endif
#ifdef BENCH_NO_IMAGE_LIGHT
#undef IMAGE_LIGHT
#endif
#ifdef BENCH_UNLIT
#define UNLIT
#endif
