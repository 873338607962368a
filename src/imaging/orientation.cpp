#include "imaging/orientation.h"

#include <array>

namespace mirval {

namespace {

// A 2x2 matrix on pixel coordinates about the centre, x to the right and y
// downwards: {a, b, c, d} maps (x, y) to (a x + b y, c x + d y).
using Matrix = std::array<int, 4>;

Matrix multiply(const Matrix& m, const Matrix& n) {
  return {m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
          m[2] * n[1] + m[3] * n[3]};
}

// What each tag does to the stored pixels to show them.
constexpr std::array<Matrix, 8> kTagTransforms = {{
    {1, 0, 0, 1},    // 1: as stored
    {-1, 0, 0, 1},   // 2: mirrored left to right
    {-1, 0, 0, -1},  // 3: half turn
    {1, 0, 0, -1},   // 4: mirrored top to bottom
    {0, 1, 1, 0},    // 5: transposed (about the main diagonal)
    {0, -1, 1, 0},   // 6: a quarter turn clockwise
    {0, -1, -1, 0},  // 7: transversed (about the other diagonal)
    {0, 1, -1, 0},   // 8: a quarter turn counter-clockwise
}};

Matrix edit_matrix(LosslessEdit edit) {
  switch (edit) {
    case LosslessEdit::turn_clockwise: return kTagTransforms[5];
    case LosslessEdit::turn_half: return kTagTransforms[2];
    case LosslessEdit::turn_counter_clockwise: return kTagTransforms[7];
    case LosslessEdit::mirror_left_right: return kTagTransforms[1];
    case LosslessEdit::mirror_top_bottom: return kTagTransforms[3];
    case LosslessEdit::none: break;
  }
  return kTagTransforms[0];
}

// Every matrix here is orthogonal: its inverse is its transpose.
Matrix inverse(const Matrix& m) { return {m[0], m[2], m[1], m[3]}; }

}  // namespace

int orientation_after(int tag, LosslessEdit edit) {
  if (tag < 1 || tag > 8) tag = 1;
  const Matrix op = edit_matrix(edit);
  const Matrix turned = multiply(multiply(op, kTagTransforms[tag - 1]), inverse(op));
  for (int t = 0; t < 8; ++t) {
    if (kTagTransforms[t] == turned) return t + 1;
  }
  return 1;  // unreachable: the eight transforms are closed under conjugation
}

}  // namespace mirval
