// Which way the eye lies from a surface point. A perspective camera's rays converge on its
// position; an orthographic camera's run parallel, along its forward axis. "camera_forward" holds
// that axis with w = 1 for an orthographic camera (w = 0, or never sent: perspective).
uniform vec4 camera_forward;

vec3 towardsEye(vec3 p, vec3 eye) {
  return camera_forward.w > 0.5 ? -camera_forward.xyz : normalize(eye - p);
}
