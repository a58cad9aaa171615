#pragma once

struct HdrImage;
struct Shader;

// The equirectangular image as a 2D texture of half floats (linear filtering, repeat across the
// seam, clamped at the poles).
unsigned int uploadEquirect(const HdrImage& image);

// The image onto a `size` cube map of half floats with a full mip chain (the prefilter reads the
// filtered mips), turned by `rotationRadians` about +Y.
unsigned int equirectToCube(unsigned int equirect, int size, float rotationRadians);

// An empty half-float cube map with `levels` mips and trilinear, seamless filtering.
unsigned int makeHalfFloatCube(int size, int levels);

// Draws `program` (built on "cubeFace.vert") over the six faces of `cube`'s mip `level`, which
// is `size` texels wide. Leaves the default framebuffer bound.
void drawCubeFaces(const Shader& program, unsigned int cube, int size, int level);

// One triangle over the viewport from the vertex index alone, drawn from `emptyVertexArray` (a
// vertex array without attributes; each context needs its own).
void drawFullViewTriangle(unsigned int emptyVertexArray);
