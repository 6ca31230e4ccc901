// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/ChannelSource.h"
#include "analysis/MapFile.h"
#include "analysis/SensorDelay.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tq {

class ChannelSource;

// How a row's operating point is shared between the map's breakpoints: bilinearly between the
// four around it, or wholly to the nearest one (ties to the lower).
enum class CellMethod { Bilinear, Nearest };
QString methodName(CellMethod m); // "bilinear", "nearest"
std::optional<CellMethod> methodFromName(QStringView name);

// The rules that keep rows a correction should not learn from out of it.
enum class CorrectionRule {
    EngineWarm,
    SteadyThrottle,
    EngineRunning,
    FuelOn,
    SensorAlive,
    AfterStart
};
inline constexpr int kCorrectionRuleCount = 6;
// "engine warm", "steady throttle", "engine running", "fuel on", "sensor alive", "after start".
QString ruleName(CorrectionRule r);
std::optional<CorrectionRule> ruleFromName(QStringView name);

// One rule's switch and threshold: WTemp >= threshold (deg C); |ddt(TPS)| <= threshold (%/s);
// RPM >= threshold; InjMS > threshold (ms); threshold <= measured AFR <= upper; rows within
// `threshold` seconds after RPM first rises above 0 left out.
struct RuleSetting {
    bool enabled = true;
    double threshold = 0;
    double upper = 0; // only the sensor's band has one
    bool operator==(const RuleSetting &) const = default;
};
using RuleSettings = std::array<RuleSetting, kCorrectionRuleCount>;
RuleSettings defaultRules();
// The rule as it reads with its threshold ("WTemp >= 70").
QString ruleText(CorrectionRule r, const RuleSetting &s);
// A threshold as typed: a number, or "LOW:HIGH" for the sensor's band.
[[nodiscard]] bool parseRuleValue(CorrectionRule r, const QString &text, RuleSetting *out,
                                  QString *error);

struct CorrectionSetup {
    QString x, y;                     // channels by name (formula or display name)
    std::vector<double> xAxis, yAxis; // breakpoints, strictly increasing, at least two each
    // "FR1", "FR2", "mean" ((FR1 + FR2) / 2, or the one present where the other is null), or
    // any channel by name. Read as AFR: a channel shown as lambda is converted back.
    QString measured = QStringLiteral("FR1");
    double targetAfr = 14.7;
    std::optional<FuelMap> targetTable; // looked up at the row's (x, y) when given
    SensorDelay delay;
    CellMethod method = CellMethod::Bilinear;
    RuleSettings rules = defaultRules();
    QString filter; // a formula rows must pass as well ("" for none)
    int minHits = 5;
    double minWeight = 2.0;
    double maxChange = 15;            // percent either way
    std::vector<std::uint8_t> locked; // per cell (yi * xCount + xi), 1 = locked; empty: none

    int xCount() const { return int(xAxis.size()); }
    int yCount() const { return int(yAxis.size()); }
    bool isLocked(int xi, int yi) const;
};

// Checks what needs no log: axes, limits, the target.
[[nodiscard]] bool checkCorrectionSetup(const CorrectionSetup &setup, QString *error);

// What became of a log's rows: each row is counted once, as past the end (its delayed sample
// lies after the last row), null (X, Y or the measured value), filtered, outside the axes, or
// used. byRule counts, among the rows reaching the filters, the rows each rule removes on its
// own; byFormula those the formula removes.
struct CorrectionCounts {
    qsizetype rows = 0;
    qsizetype used = 0;
    qsizetype pastEnd = 0;
    qsizetype nulls = 0;
    qsizetype outside = 0;
    qsizetype filtered = 0;
    std::array<qsizetype, kCorrectionRuleCount> byRule{};
    qsizetype byFormula = 0;
    CorrectionCounts &operator+=(const CorrectionCounts &o);
    bool operator==(const CorrectionCounts &) const = default;
};

// The samples one or more logs gave, per cell: each row's factor in row order, and the sums of
// the weights and of weight x factor, added in the same order.
struct CorrectionSamples {
    int xCount = 0;
    int yCount = 0;
    std::vector<std::vector<double>> factors; // [yi * xCount + xi]
    std::vector<double> weight;               // [yi * xCount + xi]
    std::vector<double> weighted;             // [yi * xCount + xi]
    CorrectionCounts counts;                  // over every log
    std::vector<CorrectionCounts> logs;       // per log, in the order they were added
};

// Adds a log's rows to the samples (started empty or by earlier logs, on the same setup).
// Fails, adding nothing, when a channel the setup names is missing or the formula does not
// compile.
[[nodiscard]] bool addLogSamples(const ChannelSource &source, const CorrectionSetup &setup,
                                 CorrectionSamples *samples, QString *error);
// The rows of a log that give a cell a weight above 0, ascending (what a clicked cell shades).
std::vector<qsizetype> rowsInCorrectionCell(const ChannelSource &source,
                                            const CorrectionSetup &setup, int xi, int yi);

enum class Confidence { None, Low, Medium, High };
QString confidenceName(Confidence c); // "none", "low", "medium", "high"

struct CorrectionCell {
    qsizetype hits = 0;
    double weight = 0;
    double mean = kNull;   // weighted mean of the factor
    double median = kNull; // of the factor
    double mad = kNull;    // median absolute deviation from the median
    Confidence confidence = Confidence::None;
    bool locked = false;
    double change = kNull;   // the factor to apply; NaN for no change
    double newValue = kNull; // the new map value, once applied to a map
};

struct CorrectionResult {
    int xCount = 0;
    int yCount = 0;
    std::vector<CorrectionCell> cells; // cells[yi * xCount + xi]
    CorrectionCounts counts;
    const CorrectionCell &cell(int xi, int yi) const
    {
        return cells[std::size_t(yi * xCount + xi)];
    }
};

// The cells' statistics, confidence and proposed change.
CorrectionResult summariseCorrection(const CorrectionSamples &samples,
                                     const CorrectionSetup &setup);
// Every log's samples summarised; fails as addLogSamples does.
[[nodiscard]] bool computeCorrection(const std::vector<const ChannelSource *> &logs,
                                     const CorrectionSetup &setup, CorrectionResult *out,
                                     QString *error, CorrectionSamples *samples = nullptr);

// The current map with the changes applied: new = deadTime + (old - deadTime) * change in every
// cell with a change, rounded to the map's decimals; other cells keep their value. Fills each
// cell's newValue. A map on other axes is refused with the first differing breakpoint.
[[nodiscard]] bool applyCorrection(CorrectionResult *result, const CorrectionSetup &setup,
                                   const FuelMap &current, double deadTime, FuelMap *out,
                                   QString *error);
// The proposed changes in percent (+10 for a factor of 1.10, to two decimals), empty (NaN)
// where there is none, on the correction's axes (all empty for a result on other axes).
FuelMap percentMap(const CorrectionResult &result, const CorrectionSetup &setup);

// "FROM:TO:STEP" or "B1,B2,..." into strictly increasing breakpoints (at least two).
[[nodiscard]] bool parseBreakpoints(const QString &text, std::vector<double> *out, QString *error);

} // namespace tq
