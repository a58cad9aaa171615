// True when `flag` is 1 at all four pixels of this pixel's 2 x 2 quad: zero differences across
// the row, down the column and between the rows' differences. Needs dFdxQuad and dFdyQuad (fine
// derivatives), so that each neighbour of the quad is seen.
bool wholeQuad(float flag) {
  float across = dFdxQuad(flag);
  return flag == 1.0 && across == 0.0 && dFdyQuad(flag) == 0.0 && dFdyQuad(across) == 0.0;
}
