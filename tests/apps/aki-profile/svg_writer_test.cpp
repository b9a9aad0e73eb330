/*
 * Checks the drawn SVG by reading it back into an element tree and comparing pixel positions with
 * the numbers of the report. Most tests take a case from a fixture with caseOf, sometimes alter it
 * in memory, draw it with drawn and then pick elements by class through withClass, centres or
 * plotArea. Positions are mostly judged by order, containment and linearity against the report's
 * values, so the layout can shift without breaking them, while class names and data attributes
 * cannot change freely. The remaining tests cover niceTicks alone and push randomly damaged
 * reports through the parser, the SVG writer and the CSV writer.
 */
#include "apps/aki-profile/svg_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "apps/aki-profile/csv_writer.h"
#include "apps/aki-profile/report_reader.h"
#include "tests/apps/aki-profile/profile_test_support.h"
#include "tests/apps/aki-profile/xml_check.h"

namespace aki {
namespace {

using testing::fixture;
using testing::readXml;
using testing::XmlDocument;
using testing::XmlElement;

// The index counts from 0, while the case number given to the SVG writer counts from 1, so index 2
// goes with case 3. The checks here do not stop the test; an index past the end yields an empty
// ReportCase instead of a read beyond the vector.
ReportCase caseOf(std::string_view fixtureName, std::size_t index) {
    ParsedReport report = parseReport(fixture(fixtureName));
    EXPECT_TRUE(report.ok()) << report.error;
    EXPECT_GT(report.cases.size(), index);
    return report.cases.size() > index ? report.cases[index] : ReportCase{};
}

// Returns the tree by value, and the element pointers found in it are valid only while it lives,
// so callers keep the document in a local variable. A malformed picture records a failure but
// still returns whatever part was read.
XmlDocument drawn(const ReportCase& reportCase, int caseNumber = 1) {
    XmlDocument document = readXml(formatProfileSvg(reportCase, caseNumber));
    EXPECT_EQ(document.error, "");
    return document;
}

// A missing attribute gives NAN, which compares false with everything, so a later check on the
// value fails too instead of passing on an invented number.
double number(const XmlElement& element, std::string_view attribute) {
    const std::optional<std::string> text = element.attribute(attribute);
    EXPECT_TRUE(text.has_value()) << element.name << " has no " << attribute;
    return text ? std::stod(*text) : NAN;
}

// Stations are numbered from 1 in the picture, one more than their index in ReportCase::stations.
int stationOf(const XmlElement& element) {
    return static_cast<int>(number(element, "data-station"));
}

struct Box {
    double left, top, right, bottom;
    // The edges count as inside. SVG y grows downwards, so top is the smaller of the two y values.
    bool holds(double x, double y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// Turns position and size into edges: x 60 with width 500 gives left 60 and right 560. An unknown
// panel records a failure and returns a box of zeros.
Box plotArea(const XmlElement& root, std::string_view panel) {
    for (const XmlElement* area : root.withClass("plot-area")) {
        if (area->attribute("data-panel") == std::string(panel)) {
            const double x = number(*area, "x"), y = number(*area, "y");
            return {x, y, x + number(*area, "width"), y + number(*area, "height")};
        }
    }
    ADD_FAILURE() << "no plot area " << panel;
    return {};
}

struct Centre {
    int station;
    double x, y;
};

// Keeps document order, which lets the tests match the k-th mark with the k-th drawn station.
// Stations without a mark are simply absent, so after a gap the index and the station number drift
// apart; use the station member there.
std::vector<Centre> centres(const XmlElement& root, std::string_view cls) {
    std::vector<Centre> out;
    for (const XmlElement* e : root.withClass(cls)) {
        if (e->name == "circle") {
            out.push_back({stationOf(*e), number(*e, "cx"), number(*e, "cy")});
        } else {  // the squares of AVE
            // A rectangle is placed by its corner, so half its size is added: x 10 with width 6
            // has its centre at 13.
            out.push_back(
                {stationOf(*e), number(*e, "x") + number(*e, "width") / 2, number(*e, "y") + number(*e, "height") / 2});
        }
    }
    return out;
}

// Coordinates are written with two decimals.
constexpr double kPixelTolerance = 0.011;

// The pixels of a set of values lie on one straight line of the values: p = a + s * v.
void expectLinear(const std::vector<double>& values, const std::vector<double>& pixels, bool increasing) {
    // A fatal check in a helper leaves only the helper; the calling test goes on.
    ASSERT_EQ(values.size(), pixels.size());
    ASSERT_GE(values.size(), 2u);
    // The line is fixed by the first and last pair, so those two values must differ or the
    // division is by zero. For values 10, 12, 14 at pixels 100, 150, 200 the scale is 25 and the
    // middle point is expected at 150.
    const double scale = (pixels.back() - pixels.front()) / (values.back() - values.front());
    EXPECT_EQ(scale > 0, increasing);
    for (std::size_t k = 0; k < values.size(); ++k) {
        // The tolerance is doubled because the end points that define the line are themselves
        // rounded, as is the point under test.
        EXPECT_NEAR(pixels[k], pixels.front() + scale * (values[k] - values.front()), 2 * kPixelTolerance)
            << "point " << k;
    }
}

TEST(ProfileSvg, SampleIsWellFormedAndSelfContained) {
    const std::string svg = formatProfileSvg(caseOf("sample.OUT", 0), 1);
    const XmlDocument document = readXml(svg);
    ASSERT_EQ(document.error, "");
    EXPECT_EQ(document.root.name, "svg");
    EXPECT_EQ(document.root.attribute("xmlns"), "http://www.w3.org/2000/svg");
    EXPECT_TRUE(document.root.attribute("viewBox").has_value());
    std::vector<const XmlElement*> external;
    document.root.collect(
        [](const XmlElement& e) {
            // These elements run code, embed other content or carry style sheets, so none may
            // appear in a picture that has to stand alone.
            if (e.name == "script" || e.name == "image" || e.name == "foreignObject" || e.name == "style") return true;
            for (const auto& [name, value] : e.attributes) {
                // Searching for a part of the name also catches prefixed forms such as xlink:href.
                // The namespace address in xmlns passes, since it is an identifier and is not
                // loaded.
                if (name.find("href") != std::string::npos || value.find("url(") != std::string::npos) return true;
            }
            return false;
        },
        external);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(external.empty()) << external.front()->name;
}

TEST(ProfileSvg, SamplePointsStandForTheRows) {
    const ReportCase sample = caseOf("sample.OUT", 0);
    const XmlDocument document = drawn(sample);
    const XmlElement& root = document.root;
    const Box elevationArea = plotArea(root, "elevation");
    const Box slopeArea = plotArea(root, "slope");

    const std::vector<Centre> elevation = centres(root, "bel-point");
    const std::vector<Centre> slope = centres(root, "slope-point");
    const std::vector<Centre> average = centres(root, "ave-point");
    // These sizes must be fatal checks, because the loop below indexes all three vectors up to 2.
    ASSERT_EQ(elevation.size(), 3u);
    ASSERT_EQ(slope.size(), 3u);
    ASSERT_EQ(average.size(), 3u);
    std::vector<double> dis, bel, i, ave, x, yBel, ySlope, yAve;
    for (std::size_t k = 0; k < 3; ++k) {
        const StationRow& row = sample.stations[k];
        EXPECT_EQ(elevation[k].station, static_cast<int>(k) + 1);
        EXPECT_EQ(slope[k].station, static_cast<int>(k) + 1);
        EXPECT_TRUE(elevationArea.holds(elevation[k].x, elevation[k].y));
        EXPECT_TRUE(slopeArea.holds(slope[k].x, slope[k].y));
        EXPECT_TRUE(slopeArea.holds(average[k].x, average[k].y));
        // The panels share the distance axis.
        EXPECT_NEAR(slope[k].x, elevation[k].x, kPixelTolerance);
        EXPECT_NEAR(average[k].x, elevation[k].x, kPixelTolerance);
        // The horizontal axis is checked against the distance as printed in the report.
        dis.push_back(row.printedDistance.value);
        bel.push_back(row.bedElevation.value);
        i.push_back(row.slope.value);
        ave.push_back(row.averageSlope.value);
        x.push_back(elevation[k].x);
        yBel.push_back(elevation[k].y);
        ySlope.push_back(slope[k].y);
        yAve.push_back(average[k].y);
    }
    expectLinear(dis, x, true);
    // Elevation and slope are expected to fall in pixels as they rise in value, because SVG y
    // grows downwards.
    expectLinear(bel, yBel, false);
    // I and AVE share one slope scale.
    std::vector<double> slopes = i, slopePixels = ySlope;
    slopes.insert(slopes.end(), ave.begin(), ave.end());
    slopePixels.insert(slopePixels.end(), yAve.begin(), yAve.end());
    expectLinear(slopes, slopePixels, false);

    // One line through the three points.
    const std::vector<const XmlElement*> lines = root.withClass("bel-line");
    ASSERT_EQ(lines.size(), 1u);
    std::string expectedPoints;
    for (const Centre& c : elevation) {
        char buffer[64];
        // The coordinates were read from text with two decimals, so printing them the same way
        // reproduces that text and the line can be compared exactly. A space separates the pairs
        // but does not lead the first, as in 60.00,120.50 80.00,110.25.
        std::snprintf(buffer, sizeof buffer, "%s%.2f,%.2f", expectedPoints.empty() ? "" : " ", c.x, c.y);
        expectedPoints += buffer;
    }
    EXPECT_EQ(lines[0]->attribute("points"), expectedPoints);

    // AVE of a station spans the reach from the previous station to it.
    const std::vector<const XmlElement*> steps = root.withClass("ave-step");
    // Three stations have two reaches between them. Step k belongs to station k + 2: the first
    // runs from x[0] to x[1] at the height of yAve[1], and equal y1 and y2 make it horizontal.
    ASSERT_EQ(steps.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(stationOf(*steps[k]), static_cast<int>(k) + 2);
        EXPECT_NEAR(number(*steps[k], "x1"), x[k], kPixelTolerance);
        EXPECT_NEAR(number(*steps[k], "x2"), x[k + 1], kPixelTolerance);
        EXPECT_NEAR(number(*steps[k], "y1"), yAve[k + 1], kPixelTolerance);
        EXPECT_NEAR(number(*steps[k], "y2"), yAve[k + 1], kPixelTolerance);
    }

    std::vector<std::string> labels;
    for (const XmlElement* label : root.withClass("station-label")) labels.push_back(label->allText());
    EXPECT_EQ(labels, (std::vector<std::string>{"ST-1", "ST-2", "ST-3"}));
}

// The numbers on the axes are where the points put them.
TEST(ProfileSvg, TickLabelsAgreeWithThePoints) {
    const ReportCase sample = caseOf("sample.OUT", 0);
    const XmlDocument document = drawn(sample);
    const std::vector<Centre> elevation = centres(document.root, "bel-point");
    ASSERT_EQ(elevation.size(), 3u);
    const double dis0 = sample.stations[0].printedDistance.value, dis2 = sample.stations[2].printedDistance.value;
    const double bel0 = sample.stations[0].bedElevation.value, bel2 = sample.stations[2].bedElevation.value;
    // Rebuilds the axis from the first and third points alone. If distances 10 and 12 lie at x 100
    // and 200, a label reading 11 has to stand at 150.
    const auto xOf = [&](double v) {
        return elevation[0].x + (v - dis0) * (elevation[2].x - elevation[0].x) / (dis2 - dis0);
    };
    const auto yOf = [&](double v) {
        return elevation[0].y + (v - bel0) * (elevation[2].y - elevation[0].y) / (bel2 - bel0);
    };
    const Box elevationArea = plotArea(document.root, "elevation");
    int distanceLabels = 0, elevationLabels = 0;
    for (const XmlElement* label : document.root.withClass("tick-label")) {
        const double value = std::stod(label->allText());
        // Distance labels are the ones centred on their x. The others belong to the vertical axes
        // and are told apart by height.
        if (label->attribute("text-anchor") == "middle") {
            ++distanceLabels;
            EXPECT_NEAR(number(*label, "x"), xOf(value), 3 * kPixelTolerance) << label->allText();
        } else if (number(*label, "y") < elevationArea.bottom + 5) {
            ++elevationLabels;
            // Labels sit 4 pixels below their tick to centre them on it.
            EXPECT_NEAR(number(*label, "y") - 4, yOf(value), 3 * kPixelTolerance) << label->allText();
        }
    }
    // Without these minimums the test would pass on a picture in which the loop recognised no
    // labels at all.
    EXPECT_GE(distanceLabels, 3);
    EXPECT_GE(elevationLabels, 3);
}

TEST(ProfileSvg, TitleNamesStreamCaseAndParameters) {
    // The case number in the subtitle comes from the second argument, not from the report, so it
    // has to be kept in step with the index by hand.
    const XmlDocument document = drawn(caseOf("multi.OUT", 2), 3);
    const std::vector<const XmlElement*> title = document.root.withClass("title");
    const std::vector<const XmlElement*> subtitle = document.root.withClass("subtitle");
    ASSERT_EQ(title.size(), 1u);
    ASSERT_EQ(subtitle.size(), 1u);
    EXPECT_EQ(title[0]->allText(), "KAWA RIVER, UPPER REACH");
    // The bytes C2 B7 are the UTF-8 form of the middle dot. The decimals are part of the
    // expectation: three for B and five for Io and Ho.
    EXPECT_EQ(subtitle[0]->allText(),
              "Case 3  \xC2\xB7  B = 12.500  \xC2\xB7  Io = 0.00400  \xC2\xB7  Ho = 0.80000  \xC2\xB7  3 stations");
}

TEST(ProfileSvg, FieldsOfAsterisksAreGaps) {
    const XmlDocument document = drawn(caseOf("multi.OUT", 3), 4);
    const XmlElement& root = document.root;
    // W-2 has neither DIS nor BEL; W-3 has no I, I2 or AVE.
    const auto stations = [&](std::string_view cls) {
        std::vector<int> out;
        for (const Centre& c : centres(root, cls)) out.push_back(c.station);
        return out;
    };
    EXPECT_EQ(stations("bel-point"), (std::vector<int>{1, 3}));
    // W-2 is absent here because without a distance it has no horizontal position in either panel,
    // and W-3 because it has no slope.
    EXPECT_EQ(stations("slope-point"), (std::vector<int>{1}));
    EXPECT_EQ(stations("ave-point"), (std::vector<int>{1}));
    // The lines break at the gaps, leaving single points and so no line at all.
    EXPECT_TRUE(root.withClass("bel-line").empty());
    EXPECT_TRUE(root.withClass("slope-line").empty());
    // A step needs the positions of two neighbouring stations and the AVE of the later one. W-2
    // lacks a position, and W-3 lacks both an AVE and a placed predecessor.
    EXPECT_TRUE(root.withClass("ave-step").empty());
    const std::string svg = formatProfileSvg(caseOf("multi.OUT", 3), 4);
    EXPECT_EQ(svg.find('*'), std::string::npos);
    const std::vector<const XmlElement*> notes = root.withClass("note");
    ASSERT_EQ(notes.size(), 1u);
    // The note lists the gaps station by station, then by column. I2 is missing for W-3 as well
    // but is not named, as the note covers only what the picture would show.
    EXPECT_EQ(notes[0]->allText(),
              "Not drawn, the report holds no number there: W-2 DIS(KM), W-2 BEL(EL.M), W-3 I, W-3 AVE");
}

TEST(ProfileSvg, MissingElevationBreaksTheLineAtItsDistance) {
    ReportCase upstream = caseOf("multi.OUT", 0);
    // Puts the gap into the parsed row directly. Asterisks are an accepted field, so the parser
    // reports success and stores a field without a number.
    ASSERT_TRUE(parseReportField("************", 3, upstream.stations[2].bedElevation));
    const XmlDocument document = drawn(upstream);
    const std::vector<Centre> points = centres(document.root, "bel-point");
    ASSERT_EQ(points.size(), 3u);
    const std::vector<const XmlElement*> lines = document.root.withClass("bel-line");
    ASSERT_EQ(lines.size(), 1u);  // K-0 to K-1; K-3 stands alone
    const std::string linePoints = lines[0]->attribute("points").value_or("");
    // Each point in the list has one comma, so two commas mean a line of two points.
    EXPECT_EQ(std::count(linePoints.begin(), linePoints.end(), ','), 2);
    const std::vector<const XmlElement*> gaps = document.root.withClass("gap");
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(stationOf(*gaps[0]), 3);
    // The gap's line stands at K-2's distance, between K-1 and K-3.
    const double x = number(*gaps[0], "x1");
    // K-2 stands at 2.25 between 1.0 and 3.0, so its line must lie 0.625 of the way from K-1 to
    // K-3. K-3 is points[2] because the station without an elevation has no point.
    EXPECT_NEAR(x, points[1].x + (points[2].x - points[1].x) * (2.25 - 1.0) / (3.0 - 1.0), 2 * kPixelTolerance);
    // The slope panel still has all four stations.
    EXPECT_EQ(centres(document.root, "slope-point").size(), 4u);
}

TEST(ProfileSvg, DecreasingDistancesRunRightToLeft) {
    // The rows of this case run from the largest distance to the smallest. The axis is not turned
    // round for it: larger distances stay on the right and only the drawing order is reversed.
    const ReportCase downstream = caseOf("multi.OUT", 2);
    const XmlDocument document = drawn(downstream, 3);
    const std::vector<Centre> points = centres(document.root, "bel-point");
    ASSERT_EQ(points.size(), 3u);
    const Box area = plotArea(document.root, "elevation");
    std::vector<double> dis, x, bel, y;
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(area.holds(points[k].x, points[k].y));
        dis.push_back(downstream.stations[k].printedDistance.value);
        bel.push_back(downstream.stations[k].bedElevation.value);
        x.push_back(points[k].x);
        y.push_back(points[k].y);
    }
    EXPECT_GT(x[0], x[1]);
    EXPECT_GT(x[1], x[2]);
    // Values and pixels both fall along the rows, so their quotient is still positive. Distances 3
    // to 1 at pixels 300 to 100 give a scale of 100.
    expectLinear(dis, x, true);
    expectLinear(bel, y, false);
    for (const XmlElement* step : document.root.withClass("ave-step")) {
        // x1 is the previous station, which here lies to the right of the step's own station.
        EXPECT_GT(number(*step, "x1"), number(*step, "x2"));
    }
}

TEST(ProfileSvg, CaseWithoutStations) {
    const XmlDocument document = drawn(caseOf("multi.OUT", 1), 2);
    for (std::string_view cls : {"bel-point", "slope-point", "ave-point", "bel-line", "station-label", "note"}) {
        EXPECT_TRUE(document.root.withClass(cls).empty()) << cls;
    }
    const std::vector<const XmlElement*> note = document.root.withClass("empty-note");
    ASSERT_EQ(note.size(), 1u);
    EXPECT_EQ(note[0]->allText(), "No stations in this case");
    // Both frames are still drawn, so an empty case keeps the layout of a full one.
    EXPECT_EQ(document.root.withClass("plot-area").size(), 2u);
    // Axes without data show no numbers.
    EXPECT_TRUE(document.root.withClass("tick-label").empty());
}

TEST(ProfileSvg, IncompleteCaseSaysSo) {
    ReportCase stopped = caseOf("sample.OUT", 0);
    // Only the flag changes and all rows stay, so the single note expected below can come from
    // nothing else.
    stopped.complete = false;
    const XmlDocument document = drawn(stopped);
    const std::vector<const XmlElement*> notes = document.root.withClass("note");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0]->allText().find("the run stopped"), std::string::npos);
}

TEST(ProfileSvg, NamesOfAnyBytesBecomeValidText) {
    ReportCase named = caseOf("sample.OUT", 0);
    // Mixes characters that need escaping in XML, a valid two-byte character and a lone FF byte,
    // which cannot occur in UTF-8.
    named.streamName = "R<&>\"' \xC3\xA9 \xFF end";
    named.stations[0].stationName = "A<B&C";
    named.stations[1].stationName = "\xE9t\xE9";  // Latin-1, not UTF-8
    // XML 1.0 does not allow byte 01 even as a character reference, so escaping is no way out and
    // the writer has to replace it.
    named.stations[2].stationName = "T\tX\x01\x7F\"";
    const XmlDocument document = drawn(named);
    // The valid character survives, and the stray byte becomes EF BF BD, the replacement character
    // U+FFFD.
    EXPECT_EQ(document.root.withClass("title")[0]->allText(), "R<&>\"' \xC3\xA9 \xEF\xBF\xBD end");
    std::vector<std::string> labels;
    for (const XmlElement* label : document.root.withClass("station-label")) labels.push_back(label->allText());
    // Each bad byte is replaced separately, so 01 and 7F give two replacement characters. The tab
    // becomes a plain space.
    EXPECT_EQ(labels,
              (std::vector<std::string>{"A<B&C", "\xEF\xBF\xBDt\xEF\xBF\xBD", "T X\xEF\xBF\xBD\xEF\xBF\xBD\""}));
}

// 99 stations 10 m apart: names are left out where they would touch.
TEST(ProfileSvg, CrowdedNamesDoNotOverlap) {
    ReportCase crowded = caseOf("sample.OUT", 0);
    const StationRow model = crowded.stations[0];
    crowded.stations.clear();
    for (int k = 0; k < 99; ++k) {
        // Only name and distance differ between the rows. Elevation and slopes are the same
        // throughout, so the vertical scales also have to cope with values that do not vary.
        StationRow row = model;
        row.stationName = "S-" + std::to_string(k + 1);
        char text[16];
        // Distances run from 10.000 to 10.980 km and fill the six characters exactly. They go
        // through the field parser so that the row looks like one that was read.
        std::snprintf(text, sizeof text, "%6.3f", 10.0 + 0.01 * k);
        EXPECT_TRUE(parseReportField(text, 3, row.printedDistance));
        crowded.stations.push_back(row);
    }
    const XmlDocument document = drawn(crowded);
    EXPECT_EQ(centres(document.root, "bel-point").size(), 99u);
    const std::vector<const XmlElement*> labels = document.root.withClass("station-label");
    // Names may be dropped but points may not. The lower bound catches a writer that drops nearly
    // all names, the upper one a writer that drops none.
    ASSERT_GE(labels.size(), 10u);
    ASSERT_LT(labels.size(), 99u);
    std::vector<double> x;
    for (const XmlElement* label : labels) x.push_back(number(*label, "x"));
    // Labels may come in any order in the document, so they are sorted before neighbours are
    // compared.
    std::sort(x.begin(), x.end());
    for (std::size_t k = 1; k < x.size(); ++k) EXPECT_GE(x[k] - x[k - 1], 12.0);
}

TEST(NiceTicks, StepsOfOneTwoOrFive) {
    struct Row {
        double low, high;
        double first, step;
        int count, decimals;
    };
    // The first row reads: from 9.7 to 15.3 the ticks are 10 to 15, six of them one apart, written
    // without decimals. Ticks lie inside the range, so the first is rounded up from the lower end
    // and the last down from the upper end.
    const Row rows[] = {
        {9.7, 15.3, 10, 1, 6, 0},
        {0.08, 0.12, 0.08, 0.01, 5, 2},
        {0.0531, 0.1164, 0.06, 0.01, 6, 2},
        {104.3, 628.3, 200, 100, 5, 0},
        {-3.2, 2.9, -3, 1, 6, 0},
        {0.0, 1.0, 0.0, 0.2, 6, 1},
        {99990000.0, 100010000.0, 99990000.0, 5000.0, 5, 0},
        {1.0, 1.0, 0, 1, 0, 0},  // an empty range has no ticks
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.low) + " to " + std::to_string(row.high));
        const AxisTicks ticks = niceTicks(row.low, row.high, 6);
        EXPECT_EQ(ticks.count, row.count);
        // With no ticks the other members have no meaning and are not compared.
        if (row.count == 0) continue;
        // Tolerances are fractions of the step, because steps such as 0.01 have no exact binary
        // form and the ranges differ by many orders of magnitude.
        EXPECT_NEAR(ticks.first, row.first, row.step * 1e-9);
        EXPECT_NEAR(ticks.step, row.step, row.step * 1e-12);
        EXPECT_EQ(ticks.decimals, row.decimals);
        EXPECT_GE(ticks.at(0), row.low - row.step * 1e-9);
        EXPECT_LE(ticks.at(ticks.count - 1), row.high + row.step * 1e-9);
    }
}

// Text that aki could print in an Fw.d field: asterisks, a value that is not finite,
// or any number that fits, zero, negative and extreme ones included.
std::string randomField(std::mt19937& random, int width, int decimals) {
    // Two of the four outcomes fall to the default, so about half the fields are numbers and a
    // quarter each are asterisks and values that are not finite.
    switch (random() % 4) {
        case 0:
            return std::string(static_cast<std::size_t>(width), '*');
        case 1: {
            std::string text = random() % 2 ? "1#INF" : "1#NAN";
            // Fills the field with dots, so a width of 8 gives 1#INF... with its three dots.
            text.resize(static_cast<std::size_t>(width), '.');
            return text;
        }
        default: {
            const bool negative = random() % 3 == 0;
            // What remains for integer digits after the decimals, the point and the sign. Width 8
            // with 3 decimals leaves 4 digits, or 3 for a negative number.
            const int room = width - decimals - 1 - (negative ? 1 : 0);
            // Zero digits are possible and give a number that starts with its point, such as .123.
            const int integerDigits = room > 0 ? static_cast<int>(random() % (room + 1)) : 0;
            std::string text = negative ? "-" : "";
            for (int k = 0; k < integerDigits; ++k)
                text += static_cast<char>('0' + (k == 0 ? 1 + random() % 9 : random() % 10));
            text += '.';
            for (int k = 0; k < decimals; ++k) text += static_cast<char>('0' + random() % 10);
            // Right-justifies the number. The width must hold at least sign, point and decimals,
            // or the unsigned subtraction would wrap round to a huge count.
            return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
        }
    }
}

// Damaged reports, from random edits of the fixtures (fixed seed): reading never
// fails in any other way than with an error, and what reads as a report draws as
// well-formed SVG. Half the trials damage bytes anywhere; the other half put odd but
// well-formed values and names into the station rows, so that they still read.
TEST(ProfileSvg, DamagedReportsReadSafely) {
    const std::string sources[] = {fixture("sample.OUT"), fixture("multi.OUT")};
    // Every trial draws from this one generator, so adding or removing a single call changes all
    // later trials and may move the count checked at the end.
    std::mt19937 random(20240611);
    int parsed = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        std::string bytes = sources[trial % 2];
        const int edits = 1 + static_cast<int>(random() % 4);
        // The fixture follows trial % 2 and the kind of damage trial % 4, so both fixtures get
        // both kinds: trials 0 and 1 damage bytes, trials 2 and 3 replace fields.
        if (trial % 4 < 2) {
            // An erase or a cut can leave nothing, and the remainder by a size of zero below would
            // be undefined.
            for (int e = 0; e < edits && !bytes.empty(); ++e) {
                const std::size_t at = random() % bytes.size();
                switch (random() % 4) {
                    case 0:
                        bytes[at] = static_cast<char>(random() % 256);
                        break;
                    case 1:
                        bytes.erase(at, random() % 200);
                        break;
                    case 2:
                        // substr makes a copy first, so inserting a piece of the string into
                        // itself is well defined.
                        bytes.insert(at, bytes.substr(random() % bytes.size(), random() % 300));
                        break;
                    default:
                        bytes.resize(at);
                        break;
                }
            }
        } else {
            std::vector<std::string> records = testing::splitRecords(bytes);
            std::vector<std::size_t> rows;
            for (std::size_t k = 0; k < records.size(); ++k) {
                // Station rows are recognised by their form alone: 96 characters, the first five
                // of them blank.
                if (records[k].size() == 96 && records[k].starts_with("     ")) rows.push_back(k);
            }
            for (int e = 0; e < 3 * edits; ++e) {
                std::string& row = records[rows[random() % rows.size()]];
                // One more outcome than there are fields; the extra one stands for the station
                // name.
                const std::size_t column = random() % (std::size(kStationFields) + 1);
                if (column == std::size(kStationFields)) {
                    for (std::size_t k = 5; k < 15; ++k) {
                        char c = static_cast<char>(random() % 256);
                        // A line break would split the record in two, so it becomes a space and
                        // the row keeps its form.
                        row[k] = (c == '\r' || c == '\n') ? ' '
                                 : c == '*'               ? '#'
                                            : c;  // so that an asterisk in the SVG can only come from a field
                    }
                    continue;
                }
                const FieldColumns& field = kStationFields[column];
                // Columns count from 1 and string positions from 0. The new text has the width of
                // the old, so the fields after it stay in their columns.
                row.replace(static_cast<std::size_t>(field.firstColumn - 1), static_cast<std::size_t>(field.width),
                            randomField(random, field.width, field.decimals));
            }
            bytes = testing::joinRecords(records);
        }
        const ParsedReport report = parseReport(bytes);
        if (!report.ok()) {
            // A failed report may still hold the cases read before the error, and those must begin
            // before the line that is blamed.
            for (const ReportCase& before : report.cases) EXPECT_LT(before.firstLine, report.errorLine);
            EXPECT_GE(report.errorLine, 0);
            EXPECT_FALSE(report.error.empty());
            continue;
        }
        ++parsed;
        ASSERT_FALSE(report.cases.empty());
        for (std::size_t k = 0; k < report.cases.size(); ++k) {
            const std::string svg = formatProfileSvg(report.cases[k], static_cast<int>(k) + 1);
            const XmlDocument document = readXml(svg);
            ASSERT_EQ(document.error, "") << "trial " << trial;
            // The fixtures and randomField both supply asterisks, so this shows that fields
            // without a number are left out and not copied into the picture.
            EXPECT_EQ(svg.find('*'), std::string::npos);
            for (const XmlElement* point : document.root.withClass("bel-point")) {
                EXPECT_TRUE(std::isfinite(number(*point, "cx")) && std::isfinite(number(*point, "cy")));
            }
            const std::string csv = formatProfileCsv(report.cases[k]);
            // One line per station and one more, so three stations need four line ends. An odd
            // name or value must not add or lose a line.
            EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')),
                      report.cases[k].stations.size() + 1);
        }
    }
    // Half of the 1500 trials are meant to stay readable. Without this bound, a parser that
    // refused nearly everything would pass with hardly any picture checked.
    EXPECT_GT(parsed, 700);
}

}  // namespace
}  // namespace aki
