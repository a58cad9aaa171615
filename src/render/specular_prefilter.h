#pragma once

// The environment cube (`sourceSize` at level 0, with mips) seen through GGX lobes: a `size`
// cube of `levels` mips, mip m for roughness m / (levels - 1). Level 0 (a mirror) copies the
// environment; the others are importance sampled.
unsigned int prefilterSpecular(unsigned int environment, int sourceSize, int size, int levels);
