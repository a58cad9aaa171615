#pragma once

// The diffuse light of the environment cube (`sourceSize` at level 0, with mips) around every
// normal, over pi: a small `size` cube that a white Lambertian surface shows as it is.
unsigned int convolveIrradiance(unsigned int environment, int sourceSize, int size);
