#pragma once
// The small sound engine that plays the music (on SDL2_mixer).
