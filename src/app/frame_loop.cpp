#include "app/frame_loop.h"

int runVorbel() { return 0; }

void stepAnimation() {}
void stepMusicFade() {}
void stepShadows() {}
void stepAmbientOcclusion() {}
void stepWaterTextures() {}
void stepBackNormals() {}
void stepLitScene() {}
void stepWater() {}
void stepCopyScene() {}
void stepRefraction() {}
void stepResolve() {}
void stepDebugQuads() {}
void stepHud() {}
void stepClock() {}
void stepInput() {}
void stepMusicRestart() {}
