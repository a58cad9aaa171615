#pragma once

// The one process-wide pseudo-random sequence: integers uniform in 0..32767, never reseeded.
// The water noise draws from it first, then the ambient-occlusion kernel and noise.
int nextRandom();
// nextRandom() / 32767.0f, in [0, 1].
float randomUnit();
