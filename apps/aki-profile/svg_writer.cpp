#include "apps/aki-profile/svg_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "apps/aki-profile/text_escape.h"
#include "port/charconv.h"

namespace aki {
namespace {

// Page geometry in pixels. The two panels share the plot's left and right edges, so
// one distance scale serves both.
struct PageLayout {
    double width;
    double plotLeft;
    double plotRight;
    double elevationTop;
    double elevationBottom;
    double legendBaseline;
    double slopeTop;
    double slopeBottom;
    double distanceLabelBaseline;
    double distanceTitleBaseline;
    double firstNoteBaseline;
    double noteSpacing;
    double bottomMargin;  // below the last line of text
};
constexpr PageLayout kPage = {1000, 100, 960, 92, 440, 470, 490, 660, 680, 706, 734, 18, 18};

constexpr double kTitleBaseline = 36;
constexpr double kSubtitleBaseline = 62;
constexpr double kAxisTitleX = 30;
constexpr int kTargetTicks = 6;
constexpr double kRangePadding = 0.06;  // share of the data range left free at each end

constexpr double kLabelFontSize = 11;
constexpr double kLabelCharWidth = 0.62 * kLabelFontSize;  // a generous average glyph width
constexpr double kLabelSpacing = kLabelFontSize + 2;       // least distance between two labels
constexpr double kLabelGap = 7;                            // between a point and its label
constexpr int kMaxListedGaps = 4;

constexpr std::string_view kFontFamily = "DejaVu Sans, Liberation Sans, Arial, Helvetica, sans-serif";
constexpr std::string_view kElevationColour = "#1f5fa8";
constexpr std::string_view kSlopeColour = "#b2342b";
constexpr std::string_view kAverageColour = "#2c8a4b";
constexpr std::string_view kGridColour = "#e1e4e8";
constexpr std::string_view kAxisColour = "#333333";
constexpr std::string_view kGapColour = "#9a9a9a";

// Coordinates with two decimals: finer than any screen needs and short to read.
std::string pixel(double value) {
    char buffer[64];
    const auto [end, ec] = toCharsFixed(buffer, buffer + sizeof buffer, value, 2);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string fixed(double value, int decimals) {
    char buffer[400];
    const auto [end, ec] = toCharsFixed(buffer, buffer + sizeof buffer, value, decimals);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

struct ValueRange {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    void add(const ReportField& field) {
        if (!field.hasValue()) return;
        low = std::min(low, field.value);
        high = std::max(high, field.value);
    }
    bool empty() const { return low > high; }

    // The range drawn on an axis: the data with some room at both ends; a single
    // value gets room around it, no data the range 0 to 1.
    ValueRange padded() const {
        if (empty()) return {0.0, 1.0};
        if (low == high) {
            const double half = low != 0.0 ? std::fabs(low) * 0.1 : 1.0;
            return {low - half, high + half};
        }
        const double room = (high - low) * kRangePadding;
        return {low - room, high + room};
    }
};

class SvgBuilder {
public:
    std::string& out() { return out_; }

    SvgBuilder& raw(std::string_view text) {
        out_ += text;
        return *this;
    }
    SvgBuilder& text(std::string_view bytes) {
        appendXmlText(out_, bytes);
        return *this;
    }
    SvgBuilder& attr(std::string_view name, std::string_view value) {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        appendXmlText(out_, value);
        out_ += '"';
        return *this;
    }
    SvgBuilder& attr(std::string_view name, double value) { return attr(name, pixel(value)); }

    void line(std::string_view cls, double x1, double y1, double x2, double y2, std::string_view colour,
              double strokeWidth) {
        raw("<line").attr("class", cls).attr("x1", x1).attr("y1", y1).attr("x2", x2).attr("y2", y2);
        attr("stroke", colour).attr("stroke-width", strokeWidth);
        raw("/>\n");
    }

    // A text element; anchor is "start", "middle" or "end"; rotation in degrees about (x, y).
    void label(std::string_view cls, double x, double y, std::string_view content, double fontSize,
               std::string_view anchor, double rotation = 0.0, std::string_view weight = {},
               std::string_view colour = kAxisColour) {
        raw("<text").attr("class", cls).attr("x", x).attr("y", y).attr("font-size", fontSize);
        attr("text-anchor", anchor).attr("fill", colour);
        if (!weight.empty()) attr("font-weight", weight);
        if (rotation != 0.0) attr("transform", "rotate(" + pixel(rotation) + " " + pixel(x) + " " + pixel(y) + ")");
        raw(">").text(content).raw("</text>\n");
    }

private:
    std::string out_;
};

// What a heading value shows in the subtitle.
std::string headingValue(const ReportField& field) {
    switch (field.state) {
        case FieldState::Value:
            return plainNumberText(field);
        case FieldState::TooWide:
            return "(did not fit)";
        case FieldState::NotFinite:
            return "(not finite)";
    }
    return {};
}

struct Point {
    double x;
    double y;
};

class ProfilePicture {
public:
    ProfilePicture(const ReportCase& reportCase, int caseNumber) : case_(reportCase), caseNumber_(caseNumber) {
        ValueRange distances;
        ValueRange elevations;
        ValueRange slopes;
        for (const StationRow& row : case_.stations) {
            distances.add(row.printedDistance);
            elevations.add(row.bedElevation);
            slopes.add(row.slope);
            slopes.add(row.averageSlope);
        }
        distance_ = makeScale(distances, kPage.plotLeft, kPage.plotRight);
        elevation_ = makeScale(elevations, kPage.elevationBottom, kPage.elevationTop);
        slope_ = makeScale(slopes, kPage.slopeBottom, kPage.slopeTop);
        noteLines_ = noteLines();
        // The page grows by a line for each note under the distance axis.
        height_ = noteLines_.empty()
                      ? kPage.distanceTitleBaseline + kPage.bottomMargin
                      : kPage.firstNoteBaseline + kPage.noteSpacing * static_cast<double>(noteLines_.size() - 1) +
                            kPage.bottomMargin;
    }

    std::string render() {
        header();
        grid();
        panels();
        elevationProfile();
        slopeProfile();
        stationLabels();
        notes();
        svg_.raw("</svg>\n");
        return std::move(svg_.out());
    }

private:
    struct ScaleWithTicks {
        AxisScale scale;
        AxisTicks ticks;
    };

    // An axis without data gets no numbers: it would only show made-up ones.
    static ScaleWithTicks makeScale(const ValueRange& data, double pixelAtLow, double pixelAtHigh) {
        const ValueRange range = data.padded();
        return {AxisScale{range.low, range.high, pixelAtLow, pixelAtHigh},
                data.empty() ? AxisTicks{} : niceTicks(range.low, range.high, kTargetTicks)};
    }

    std::string displayName() const {
        return case_.streamName.empty() ? std::string("(no stream name)") : case_.streamName;
    }

    void header() {
        svg_.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        svg_.raw("<svg xmlns=\"http://www.w3.org/2000/svg\"")
            .attr("width", fixed(kPage.width, 0))
            .attr("height", fixed(height_, 0))
            .attr("viewBox", "0 0 " + fixed(kPage.width, 0) + " " + fixed(height_, 0))
            .attr("font-family", kFontFamily)
            .raw(">\n");
        svg_.raw("<title>").text(displayName() + " \xE2\x80\x94 case " + std::to_string(caseNumber_)).raw("</title>\n");
        svg_.raw("<rect class=\"background\" x=\"0\" y=\"0\"")
            .attr("width", kPage.width)
            .attr("height", height_)
            .raw(" fill=\"#ffffff\"/>\n");
        svg_.label("title", kPage.plotLeft, kTitleBaseline, displayName(), 20, "start", 0.0, "bold");
        const std::size_t count = case_.stations.size();
        // SVG collapses runs of blanks, so the parts are set apart with middle dots.
        constexpr std::string_view kSeparator = "  \xC2\xB7  ";
        std::string subtitle = "Case " + std::to_string(caseNumber_);
        subtitle.append(kSeparator).append("B = ").append(headingValue(case_.b));
        subtitle.append(kSeparator).append("Io = ").append(headingValue(case_.io));
        subtitle.append(kSeparator).append("Ho = ").append(headingValue(case_.ho));
        subtitle.append(kSeparator).append(std::to_string(count)).append(count == 1 ? " station" : " stations");
        svg_.label("subtitle", kPage.plotLeft, kSubtitleBaseline, subtitle, 14, "start");
    }

    void grid() {
        svg_.raw("<g class=\"grid\" fill=\"none\">\n");
        for (int k = 0; k < distance_.ticks.count; ++k) {
            const double x = distance_.scale.toPixel(distance_.ticks.at(k));
            svg_.line("grid-line", x, kPage.elevationTop, x, kPage.elevationBottom, kGridColour, 1);
            svg_.line("grid-line", x, kPage.slopeTop, x, kPage.slopeBottom, kGridColour, 1);
        }
        for (const ScaleWithTicks* axis : {&elevation_, &slope_}) {
            for (int k = 0; k < axis->ticks.count; ++k) {
                const double y = axis->scale.toPixel(axis->ticks.at(k));
                svg_.line("grid-line", kPage.plotLeft, y, kPage.plotRight, y, kGridColour, 1);
            }
        }
        svg_.raw("</g>\n");
    }

    void panels() {
        panelFrame("elevation", kPage.elevationTop, kPage.elevationBottom, elevation_, false);
        panelFrame("slope", kPage.slopeTop, kPage.slopeBottom, slope_, true);
        // The panels' axis titles stand upright along the left edge, read from bottom to top.
        svg_.label("axis-title", kAxisTitleX, (kPage.elevationTop + kPage.elevationBottom) / 2,
                   "Bed elevation BEL (EL. m)", 13, "middle", -90.0);
        svg_.label("axis-title", kAxisTitleX, (kPage.slopeTop + kPage.slopeBottom) / 2, "Slope I, AVE (-)", 13,
                   "middle", -90.0);
        svg_.label("axis-title", (kPage.plotLeft + kPage.plotRight) / 2, kPage.distanceTitleBaseline,
                   "Distance DIS (km)", 13, "middle");
        legend();
    }

    // A tick that lies at zero but for rounding is labelled 0, not -0.00.
    static double tickValue(const AxisTicks& ticks, int index) {
        const double value = ticks.at(index);
        return std::fabs(value) < ticks.step * 1e-6 ? 0.0 : value;
    }

    void panelFrame(std::string_view name, double top, double bottom, const ScaleWithTicks& axis, bool distanceLabels) {
        svg_.raw("<rect class=\"plot-area\"")
            .attr("data-panel", name)
            .attr("x", kPage.plotLeft)
            .attr("y", top)
            .attr("width", kPage.plotRight - kPage.plotLeft)
            .attr("height", bottom - top)
            .raw(" fill=\"none\"")
            .attr("stroke", kAxisColour)
            .raw(" stroke-width=\"1\"/>\n");
        for (int k = 0; k < axis.ticks.count; ++k) {
            const double value = tickValue(axis.ticks, k);
            const double y = axis.scale.toPixel(value);
            svg_.line("tick", kPage.plotLeft - 5, y, kPage.plotLeft, y, kAxisColour, 1);
            svg_.label("tick-label", kPage.plotLeft - 8, y + 4, fixed(value, axis.ticks.decimals), 11, "end");
        }
        for (int k = 0; k < distance_.ticks.count; ++k) {
            const double value = tickValue(distance_.ticks, k);
            const double x = distance_.scale.toPixel(value);
            svg_.line("tick", x, bottom, x, bottom + 5, kAxisColour, 1);
            if (distanceLabels) {
                svg_.label("tick-label", x, kPage.distanceLabelBaseline, fixed(value, distance_.ticks.decimals), 11,
                           "middle");
            }
        }
    }

    void legend() {
        const double y = kPage.legendBaseline;
        double x = kPage.plotLeft;
        svg_.line("legend", x, y - 4, x + 24, y - 4, kSlopeColour, 2);
        svg_.raw("<circle class=\"legend\"")
            .attr("cx", x + 12)
            .attr("cy", y - 4)
            .raw(" r=\"3\"")
            .attr("fill", kSlopeColour)
            .raw("/>\n");
        svg_.label("legend", x + 30, y, "I: bed slope at the station", 12, "start");
        x += 250;
        svg_.line("legend", x, y - 4, x + 24, y - 4, kAverageColour, 2);
        svg_.raw("<rect class=\"legend\"")
            .attr("x", x + 21)
            .attr("y", y - 7)
            .raw(" width=\"6\" height=\"6\"")
            .attr("fill", kAverageColour)
            .raw("/>\n");
        svg_.label("legend", x + 30, y, "AVE: average slope of the reach that ends at the station", 12, "start");
    }

    // The points of one column against distance, in runs of consecutive stations: a
    // station without a value (a field of asterisks) ends a run.
    std::vector<std::vector<Point>> runsOf(ReportField StationRow::*column, const ScaleWithTicks& axis) const {
        std::vector<std::vector<Point>> runs(1);
        for (const StationRow& row : case_.stations) {
            if (!row.printedDistance.hasValue() || !(row.*column).hasValue()) {
                if (!runs.back().empty()) runs.emplace_back();
                continue;
            }
            runs.back().push_back(pointAt(row.printedDistance, row.*column, axis));
        }
        return runs;
    }

    // A polyline through runs of consecutive points; a missing point ends a run.
    void polylines(std::string_view cls, const std::vector<std::vector<Point>>& runs, std::string_view colour) {
        for (const std::vector<Point>& run : runs) {
            if (run.size() < 2) continue;
            std::string points;
            for (const Point& p : run) {
                if (!points.empty()) points += ' ';
                points += pixel(p.x) + "," + pixel(p.y);
            }
            svg_.raw("<polyline")
                .attr("class", cls)
                .attr("points", points)
                .raw(" fill=\"none\"")
                .attr("stroke", colour)
                .raw(" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n");
        }
    }

    static std::string stationTitle(const StationRow& row) {
        return (row.stationName.empty() ? std::string("(no name)") : row.stationName) + " \xE2\x80\x94 DIS " +
               plainNumberText(row.printedDistance) + " km";
    }

    void circle(std::string_view cls, double x, double y, std::string_view colour, const std::string& title,
                std::size_t station) {
        svg_.raw("<circle").attr("class", cls).attr("data-station", std::to_string(station + 1));
        svg_.attr("cx", x).attr("cy", y).raw(" r=\"3.5\"").attr("fill", colour).raw(" stroke=\"#ffffff\"");
        svg_.raw(" stroke-width=\"1\"><title>").text(title).raw("</title></circle>\n");
    }

    void elevationProfile() {
        svg_.raw("<g class=\"elevation-profile\">\n");
        polylines("bel-line", runsOf(&StationRow::bedElevation, elevation_), kElevationColour);
        for (std::size_t k = 0; k < case_.stations.size(); ++k) {
            const StationRow& row = case_.stations[k];
            if (!row.printedDistance.hasValue()) continue;
            const double x = distance_.scale.toPixel(row.printedDistance.value);
            if (row.bedElevation.hasValue()) {
                circle("bel-point", x, elevation_.scale.toPixel(row.bedElevation.value), kElevationColour,
                       stationTitle(row) + ", BEL " + plainNumberText(row.bedElevation) + " m", k);
            } else {
                svg_.raw("<line class=\"gap\"").attr("data-station", std::to_string(k + 1));
                svg_.attr("x1", x).attr("y1", kPage.elevationTop).attr("x2", x).attr("y2", kPage.elevationBottom);
                svg_.attr("stroke", kGapColour).raw(" stroke-width=\"1\" stroke-dasharray=\"4 3\"><title>");
                svg_.text(stationTitle(row) + ", BEL did not fit its field").raw("</title></line>\n");
            }
        }
        if (case_.stations.empty()) {
            svg_.label("empty-note", (kPage.plotLeft + kPage.plotRight) / 2,
                       (kPage.elevationTop + kPage.elevationBottom) / 2, "No stations in this case", 16, "middle", 0.0,
                       {}, kGapColour);
        }
        svg_.raw("</g>\n");
    }

    void slopeProfile() {
        svg_.raw("<g class=\"slope-profile\">\n");
        // AVE belongs to the reach from the previous station to this one: a step across it.
        for (std::size_t k = 1; k < case_.stations.size(); ++k) {
            const StationRow& from = case_.stations[k - 1];
            const StationRow& to = case_.stations[k];
            if (!from.printedDistance.hasValue() || !to.printedDistance.hasValue() || !to.averageSlope.hasValue()) {
                continue;
            }
            const double y = slope_.scale.toPixel(to.averageSlope.value);
            svg_.raw("<line class=\"ave-step\"").attr("data-station", std::to_string(k + 1));
            svg_.attr("x1", distance_.scale.toPixel(from.printedDistance.value)).attr("y1", y);
            svg_.attr("x2", distance_.scale.toPixel(to.printedDistance.value)).attr("y2", y);
            svg_.attr("stroke", kAverageColour).raw(" stroke-width=\"2\"/>\n");
        }
        polylines("slope-line", runsOf(&StationRow::slope, slope_), kSlopeColour);
        for (std::size_t k = 0; k < case_.stations.size(); ++k) {
            const StationRow& row = case_.stations[k];
            if (!row.printedDistance.hasValue()) continue;
            const double x = distance_.scale.toPixel(row.printedDistance.value);
            if (row.averageSlope.hasValue()) {
                const double y = slope_.scale.toPixel(row.averageSlope.value);
                svg_.raw("<rect class=\"ave-point\"").attr("data-station", std::to_string(k + 1));
                svg_.attr("x", x - 3).attr("y", y - 3).raw(" width=\"6\" height=\"6\"").attr("fill", kAverageColour);
                svg_.raw("><title>").text(stationTitle(row) + ", AVE " + plainNumberText(row.averageSlope));
                svg_.raw("</title></rect>\n");
            }
            if (row.slope.hasValue()) {
                circle("slope-point", x, slope_.scale.toPixel(row.slope.value), kSlopeColour,
                       stationTitle(row) + ", I " + plainNumberText(row.slope), k);
            }
        }
        svg_.raw("</g>\n");
    }

    Point pointAt(const ReportField& distance, const ReportField& value, const ScaleWithTicks& axis) const {
        return {distance_.scale.toPixel(distance.value), axis.scale.toPixel(value.value)};
    }

    // Names stand upright at their points, above them where there is room, else below;
    // where stations crowd, a name that would touch the previous one is left out
    // (its point keeps the name in its tooltip).
    void stationLabels() {
        struct Candidate {
            std::size_t station;
            double x;
        };
        std::vector<Candidate> candidates;
        for (std::size_t k = 0; k < case_.stations.size(); ++k) {
            const StationRow& row = case_.stations[k];
            if (row.printedDistance.hasValue() && !row.stationName.empty()) {
                candidates.push_back({k, distance_.scale.toPixel(row.printedDistance.value)});
            }
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.x < b.x; });
        svg_.raw("<g class=\"station-labels\">\n");
        double lastX = -std::numeric_limits<double>::infinity();
        for (const Candidate& candidate : candidates) {
            if (candidate.x - lastX < kLabelSpacing) continue;
            lastX = candidate.x;
            const StationRow& row = case_.stations[candidate.station];
            const double length = static_cast<double>(visibleLength(row.stationName)) * kLabelCharWidth;
            // The glyphs of upright text lie left of its baseline: shift it to centre them.
            const double x = candidate.x + kLabelFontSize * 0.35;
            if (!row.bedElevation.hasValue()) {
                svg_.label("station-label", x, kPage.elevationBottom - kLabelGap, row.stationName, kLabelFontSize,
                           "start", -90.0, {}, kGapColour);
                continue;
            }
            const double y = elevation_.scale.toPixel(row.bedElevation.value);
            const double roomAbove = y - kPage.elevationTop;
            const double roomBelow = kPage.elevationBottom - y;
            const double needed = length + 2 * kLabelGap;
            const bool above = roomAbove >= needed || (roomBelow < needed && roomAbove >= roomBelow);
            if (above) {
                svg_.label("station-label", x, y - kLabelGap, row.stationName, kLabelFontSize, "start", -90.0);
            } else {
                svg_.label("station-label", x, y + kLabelGap, row.stationName, kLabelFontSize, "end", -90.0);
            }
        }
        svg_.raw("</g>\n");
    }

    // Characters, not bytes: a UTF-8 sequence counts once.
    static std::size_t visibleLength(const std::string& name) {
        std::size_t count = 0;
        for (const char c : name) {
            if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++count;
        }
        return count;
    }

    std::vector<std::string> noteLines() const {
        std::vector<std::string> lines;
        if (!case_.complete) {
            lines.push_back("The report ends inside this case: the run stopped before the case's closing rule.");
        }
        std::vector<std::string> gaps;
        for (const StationRow& row : case_.stations) {
            const std::pair<const ReportField*, std::string_view> drawn[] = {{&row.printedDistance, "DIS(KM)"},
                                                                             {&row.bedElevation, "BEL(EL.M)"},
                                                                             {&row.slope, "I"},
                                                                             {&row.averageSlope, "AVE"}};
            for (const auto& [field, title] : drawn) {
                if (!field->hasValue()) {
                    gaps.push_back((row.stationName.empty() ? "(no name)" : row.stationName) + " " +
                                   std::string(title));
                }
            }
        }
        if (!gaps.empty()) {
            std::string line = "Not drawn, the report holds no number there: ";
            for (std::size_t k = 0; k < gaps.size() && k < kMaxListedGaps; ++k) {
                if (k > 0) line += ", ";
                line += gaps[k];
            }
            if (gaps.size() > kMaxListedGaps) {
                line += " and " + std::to_string(gaps.size() - kMaxListedGaps) + " more";
            }
            lines.push_back(line);
        }
        return lines;
    }

    void notes() {
        for (std::size_t k = 0; k < noteLines_.size(); ++k) {
            svg_.label("note", kPage.plotLeft, kPage.firstNoteBaseline + kPage.noteSpacing * static_cast<double>(k),
                       noteLines_[k], 12, "start");
        }
    }

    const ReportCase& case_;
    int caseNumber_;
    SvgBuilder svg_;
    ScaleWithTicks distance_;
    ScaleWithTicks elevation_;
    ScaleWithTicks slope_;
    std::vector<std::string> noteLines_;
    double height_ = 0.0;
};

}  // namespace

AxisTicks niceTicks(double low, double high, int targetCount) {
    AxisTicks ticks;
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high) || targetCount < 1) return ticks;
    const auto tickCount = [&](double step) {
        return std::floor(high / step + 1e-9) - std::ceil(low / step - 1e-9) + 1;
    };
    // Of the steps 1, 2 and 5 times the powers of ten around the rough step, the one
    // whose count of ticks comes nearest the target; on a tie the wider step.
    const double exponent = std::floor(std::log10((high - low) / targetCount));
    constexpr double kStepFactors[] = {1.0, 2.0, 5.0};
    double bestStep = 0.0;
    double bestMiss = std::numeric_limits<double>::infinity();
    for (double power = exponent - 1; power <= exponent + 1; ++power) {
        for (const double factor : kStepFactors) {
            const double step = factor * std::pow(10.0, power);
            const double miss = std::fabs(tickCount(step) - targetCount);
            if (miss <= bestMiss) {
                bestMiss = miss;
                bestStep = step;
            }
        }
    }
    ticks.step = bestStep;
    ticks.first = std::ceil(low / bestStep - 1e-9) * bestStep;
    ticks.count = static_cast<int>(std::clamp(tickCount(bestStep), 0.0, 4.0 * targetCount));
    ticks.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(bestStep) + 1e-9)));
    return ticks;
}

std::string formatProfileSvg(const ReportCase& reportCase, int caseNumber) {
    return ProfilePicture(reportCase, caseNumber).render();
}

}  // namespace aki
