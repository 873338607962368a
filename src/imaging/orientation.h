#pragma once

// The EXIF orientation tag under quarter turns and mirrors. A tag (1 to 8)
// says how a viewer turns the stored pixels to show them. When the stored
// pixels are edited by `op`, the picture as shown stays the picture as shown
// before, edited by `op`, only if the tag becomes op . T . op^-1: a quarter
// turn swaps 2 with 4 and 5 with 7; a mirror swaps 5 with 7 and 6 with 8; a
// half turn changes nothing.

namespace mirval {

// The edits that move pixels without resampling.
enum class LosslessEdit {
  none,
  turn_clockwise,  // the top edge becomes the right edge
  turn_half,
  turn_counter_clockwise,  // the top edge becomes the left edge
  mirror_left_right,       // each row reversed
  mirror_top_bottom,       // the order of the rows reversed
};

// The tag the edited pixels need; a tag outside 1 to 8 counts as 1.
int orientation_after(int tag, LosslessEdit edit);

}  // namespace mirval
