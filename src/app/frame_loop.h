#pragma once

struct CommandLine;
struct Scene;

// Start-up, the frame loop and shutdown of the demo; returns the process exit status.
int runVorbel(const CommandLine& options);

// Start-up pieces shared by the demo and the benchmark, in the order the demo calls them.
// app.settings must hold the settings before openWindow.
bool openWindow();           // windowing library, hints, window, context, GL loader, input
                             // handlers, face culling and depth test; false on any failure
                             // (prints nothing; the windowing library is terminated)
bool openHeadless();         // the same without an X server: an off-screen EGL context of the
                             // window size; false (after an "ERROR: " line saying why) on failure
bool openContext();          // a window where there is an X server, else openHeadless
void presentFrame();         // buffer swap of the window; off-screen, the frame simply stays
void loadText();             // text program and glyph set for the window size
void drawSplash();           // one frame with "Let's get vorbel!", then swap
// Resolves app.sceneRequest against the file at app.settings.scenePath into app.sceneChoice. A
// name or index the file lacks prints one "ERROR: " line listing what it has: false then. A file
// that cannot be read is left to the load to report.
bool chooseFromSceneFile();
void loadDemoScene();        // scene from scenePath and app.sceneChoice, camera fit, debug
                             // camera, shadow maps
// The sky program, and the scene's lit programs rebuilt with image light (scene.environment set).
void useImageLight(Scene& scene);
// Every light's shadow map: cube maps for point lights, one map per spot or directional light.
void createLightShadowMaps(Scene& scene);
void createRenderTargets();  // msaaTarget, sceneCopyTarget, backNormalsTarget and the post pass
                             // at the frame's size (and the scene's occlusion and water targets);
                             // the sample count is clamped to the device and
                             // app.settings.msaaSamples lowered to it; leaves the default
                             // framebuffer bound
// app.renderScale = scale; the frame targets are made anew when the frame's size changes.
void setRenderScale(float scale);
void startClock();           // lastTime = now; deltaTime = demoTime = 0
// Names the app's glass targets (scene copy, back normals) in `scene`, and sizes its occlusion
// and water targets to the frame.
void useFrameTargets(Scene& scene);
void closeWindow();          // deletes msaaTarget, drops scene, text and sound, ends the library
                             // or the off-screen context

// The frame, one function per step in pipeline order (the demo and the benchmark share them).
void stepAnimation();         // depth test on; animation update, then demoTime += deltaTime
                              // unless paused
void stepMusicFade();
void stepShadows();           // viewport at the shadow-map size
void stepProjectedShadows();  // spot and directional maps; viewport at their size
void stepAmbientOcclusion();  // half the frame's resolution
void stepWaterTextures();     // the frame's viewport from here on; clip distance 0 around it
void stepBackNormals();
void stepLitScene();          // binds the scene target and clears it
void stepSky();               // the environment where nothing was drawn
void stepWater();
void stepBlendedBehindGlass();  // blended primitives behind every glass object, over the opaque
                                // scene and the water: the glass shows them
void stepCopyScene();
void stepRefraction();
void stepTransmission();        // transmissive materials, over the glass
void stepBlendedOverGlass();    // the other blended primitives, over the glass
void stepResolve();            // the multisampled linear light into the post pass
void stepBloom();
void stepToneMap();            // exposure, bloom, tone curve and sRGB into the window, the frame
                               // scaled up to the window's size; the overlays follow at that size
void stepDebugQuads();
void stepHud();
void stepEndOverlays();        // wireframe's line mode back after the filled overlays
void stepClock();
void stepInput();             // event polling (the input handlers run inside it)
void stepMouseLook();
void stepMusicRestart();
void stepReload();            // F6 / F7 requests: shader programs, scene

// Frame steps stepAnimation to stepEndOverlays: one frame drawn, clock, input and swap not
// included.
void drawFrame();
