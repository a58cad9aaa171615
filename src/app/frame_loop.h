#pragma once

// Start-up, the frame loop and shutdown of the demo; returns the process exit status.
int runVorbel();

// The frame, one function per step in pipeline order (the demo and the benchmark share them).
void stepAnimation();         // animation update, then demoTime += deltaTime
void stepMusicFade();
void stepShadows();           // viewport at the shadow-map size
void stepAmbientOcclusion();  // half-resolution viewport
void stepWaterTextures();     // full viewport from here on; clip distance 0 around it
void stepBackNormals();
void stepLitScene();          // binds the scene target and clears it
void stepWater();
void stepCopyScene();
void stepRefraction();
void stepResolve();
void stepDebugQuads();
void stepHud();
void stepClock();
void stepInput();
void stepMusicRestart();
