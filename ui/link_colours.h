// The colours of a web link on the window: readable against its background
// (a contrast of at least 4.5:1, the least that normal text needs), on light
// and dark themes alike, and the system's own in a high-contrast theme.
#pragma once

#include "fw/types.h"

namespace link_colours {

constexpr double kLeastContrast = 4.5;

// The contrast of two colours: 1 (the same lightness) to 21 (black and white).
double ContrastRatio(fw::COLORREF a, fw::COLORREF b);
// `colour` as it is where it is readable on `background`; otherwise made
// lighter (on a dark background) or darker (on a light one), just enough.
fw::COLORREF ReadableOn(fw::COLORREF colour, fw::COLORREF background);

struct Pair {
    fw::COLORREF normal;
    fw::COLORREF hover;  // while the pointer is over the link
};
// Blue, and red under the pointer, where they are readable; elsewhere the
// theme's link colour and red, each made readable. A high-contrast theme's
// colours are taken as they are: its link colour, and its text colour
// under the pointer.
Pair For(const fw::ThemeColours& theme);

}  // namespace link_colours
