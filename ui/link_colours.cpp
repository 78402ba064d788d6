// The web link's colours, chosen for contrast against the theme.
#include "ui/link_colours.h"

#include <cmath>

namespace link_colours {

namespace {

// The relative luminance of a colour on the sRGB screen.
double Luminance(fw::COLORREF c) {
    const auto linear = [](unsigned channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(fw::GetRValue(c)) + 0.7152 * linear(fw::GetGValue(c)) +
           0.0722 * linear(fw::GetBValue(c));
}

// `from` moved `step` of `steps` of the way to `to`, channel by channel.
fw::COLORREF Mix(fw::COLORREF from, fw::COLORREF to, int step, int steps) {
    const auto channel = [&](unsigned a, unsigned b) {
        return static_cast<unsigned>(std::lround(a + (static_cast<double>(b) - a) * step / steps));
    };
    return fw::RGB(channel(fw::GetRValue(from), fw::GetRValue(to)),
                   channel(fw::GetGValue(from), fw::GetGValue(to)),
                   channel(fw::GetBValue(from), fw::GetBValue(to)));
}

}  // namespace

double ContrastRatio(fw::COLORREF a, fw::COLORREF b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

fw::COLORREF ReadableOn(fw::COLORREF colour, fw::COLORREF background) {
    // Towards white or black, whichever stands out more from the background;
    // the far end reaches at least 4.58:1 on any background.
    const fw::COLORREF white = fw::RGB(255, 255, 255);
    const fw::COLORREF black = fw::RGB(0, 0, 0);
    const fw::COLORREF end =
        ContrastRatio(white, background) >= ContrastRatio(black, background) ? white : black;
    constexpr int kSteps = 64;
    for (int step = 0; step < kSteps; ++step) {
        const fw::COLORREF c = Mix(colour, end, step, kSteps);
        if (ContrastRatio(c, background) >= kLeastContrast) return c;
    }
    return end;
}

Pair For(const fw::ThemeColours& theme) {
    if (theme.highContrast) return {theme.link, theme.text};
    const fw::COLORREF blue = fw::RGB(0, 0, 255);
    const fw::COLORREF red = fw::RGB(255, 0, 0);
    const fw::COLORREF normal = ContrastRatio(blue, theme.background) >= kLeastContrast
                                    ? blue
                                    : ReadableOn(theme.link, theme.background);
    return {normal, ReadableOn(red, theme.background)};
}

}  // namespace link_colours
