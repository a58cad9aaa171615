// Fragment side of the alpha-mask cut in geometry-only programs: with ALPHA_MASK a fragment whose
// base-colour alpha lies below the material's cutoff is discarded; otherwise nothing is read.
#ifdef ALPHA_MASK
#include "common.glsl"
#include "material.glsl"
#endif

void alphaMaskCut() {
#ifdef ALPHA_MASK
  materialAlpha(materialBaseColor().a);
#endif
}
