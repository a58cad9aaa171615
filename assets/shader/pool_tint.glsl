// The water over the pool basin: its height and the tint it gives what lies under it, thicker
// with depth. Shared by the basin's lit program and the pass that fills it from the water's view.
const float waterHeight = 13.0;
const vec3 waterTint = vec3(0.010, 0.045, 0.050);

vec3 underwaterTint(vec3 color, float depth) { return mix(color, waterTint, 1.0 - exp(-depth * 0.12)); }
