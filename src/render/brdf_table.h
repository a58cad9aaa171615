#pragma once

// The split-sum table, `size` x `size` texels of two half floats: x is n.v, y the roughness, both
// at texel centres ((i + 0.5) / size); red the scale and green the bias applied to F0.
unsigned int makeBrdfTable(int size);

// Samples per texel of the table.
constexpr int brdfTableSamples = 512;
