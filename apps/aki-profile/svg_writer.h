// The longitudinal profile of one case as a self-contained SVG picture: the bed
// elevation BEL against the distance DIS, and the slopes I and AVE in a second panel
// beneath it on the same distance axis.
#pragma once

#include <string>

#include "apps/aki-profile/report_reader.h"

namespace aki {

// Values on an axis, 1, 2 or 5 times a power of ten apart, from first while not
// above the range's end; decimals is the number of decimals their labels need.
//   niceTicks(9.7, 15.3, 5) -> first 10, step 1, count 6, decimals 0
//   niceTicks(0.08, 0.12, 5) -> first 0.08, step 0.01, count 5, decimals 2
struct AxisTicks {
    double first = 0.0;
    double step = 1.0;
    int count = 0;
    int decimals = 0;

    double at(int index) const { return first + step * index; }
};
AxisTicks niceTicks(double low, double high, int targetCount);

// Maps a value range to a pixel range (pixelAtLow may lie above pixelAtHigh, as on a
// y axis, where pixels grow downwards).
struct AxisScale {
    double low = 0.0;
    double high = 1.0;
    double pixelAtLow = 0.0;
    double pixelAtHigh = 1.0;

    double toPixel(double value) const {
        return pixelAtLow + (value - low) / (high - low) * (pixelAtHigh - pixelAtLow);
    }
};

// The whole picture, one "svg" element in UTF-8. Every element that stands for a
// station carries a class: "bel-point" (a circle at DIS, BEL), "slope-point" (a circle
// at DIS, I), "ave-point" (a square at DIS, AVE), "ave-step" (a line across the reach
// that ends at the station, at its AVE), "station-label" (its name) and "gap" (a
// dashed line at DIS where BEL did not fit); "plot-area" marks the two panels. A
// station whose field holds no number has no element for that field, and a line
// through the points breaks there.
std::string formatProfileSvg(const ReportCase& reportCase, int caseNumber);

}  // namespace aki
