// The whole pattern: the strongest direction over the sphere's grid, and cuts taken from it.
#include <algorithm>
#include <array>
#include <cmath>

#include "nec/nec_ground.h"
#include "nec/nec_output.h"

namespace lpda::nec {

namespace {

constexpr double noField = -999;

bool hasField(double gainDbi) {
    return std::isfinite(gainDbi) && gainDbi > noField;
}

/// The index of an angle on the grid, or -1 when it is none of the grid's angles.
int gridIndex(double angleDeg, int points) {
    const double step = angleDeg / sphereStepDeg;
    const double index = std::round(step);
    if (std::fabs(step - index) > 1e-6 || index < 0 || index >= points) {
        return -1;
    }
    return static_cast<int>(index);
}

/// Where the parabola through three equally spaced values peaks (in steps from the middle, at
/// most half a step either way) and by how much it rises above the middle value there.
struct Vertex {
    double offset = 0;
    double rise = 0;
};

Vertex vertexOf(double before, double middle, double after) {
    if (!hasField(before) || !hasField(after)) {
        return {};
    }
    const double curvature = before - 2 * middle + after;
    if (!(curvature < 0)) {
        return {};
    }
    const double offset = std::clamp((before - after) / (2 * curvature), -0.5, 0.5);
    return {offset, std::max(0.0, (after - before) * offset / 4)};
}

}  // namespace

PatternMaximum patternMaximum(const std::vector<PatternPoint>& sphere,
                              const std::vector<PatternPoint>& cut, bool overGround) {
    using Row = std::array<double, spherePhiPoints>;
    std::array<Row, sphereThetaPoints> grid;
    for (auto& row : grid) {
        row.fill(NAN);
    }
    for (const auto& point : sphere) {
        const int i = gridIndex(point.thetaDeg, sphereThetaPoints);
        const int j = gridIndex(point.phiDeg, spherePhiPoints);
        if (i >= 0 && j >= 0) {
            grid[i][j] = point.gainDbi;
        }
    }
    PatternMaximum best;
    int bestI = -1;
    int bestJ = -1;
    for (int i = 0; i < sphereThetaPoints; ++i) {
        for (int j = 0; j < spherePhiPoints; ++j) {
            if (hasField(grid[i][j]) && !(grid[i][j] <= best.gainDbi)) {
                best = {grid[i][j], i * sphereStepDeg, j * sphereStepDeg};
                bestI = i;
                bestJ = j;
            }
        }
    }
    if (bestI >= 0) {
        // The pattern is mirrored at phi 0 and 180 (the antenna is symmetric about its boom),
        // and in free space at theta 90 (about the plane of the elements). The zenith and, over
        // ground, the horizon have no neighbour beyond them.
        const Row& row = grid[bestI];
        const double before = bestJ > 0 ? row[bestJ - 1] : row[1];
        const double after =
            bestJ + 1 < spherePhiPoints ? row[bestJ + 1] : row[spherePhiPoints - 2];
        const Vertex phi = vertexOf(before, row[bestJ], after);
        Vertex theta;
        if (bestI > 0) {
            const double above = grid[bestI - 1][bestJ];
            const double below = bestI + 1 < sphereThetaPoints ? grid[bestI + 1][bestJ]
                                 : overGround                  ? NAN
                                                               : above;
            theta = vertexOf(above, row[bestJ], below);
        }
        best.gainDbi += phi.rise + theta.rise;
        best.phiDeg = std::clamp(best.phiDeg + phi.offset * sphereStepDeg, 0.0, 180.0);
        best.thetaDeg = std::clamp(best.thetaDeg + theta.offset * sphereStepDeg, 0.0, 90.0);
    }
    for (const auto& point : cut) {
        if (hasField(point.gainDbi) && !(point.gainDbi <= best.gainDbi)) {
            best = {point.gainDbi, point.thetaDeg, point.phiDeg};
        }
    }
    return best;
}

std::vector<PatternPoint> azimuthCut(const std::vector<PatternPoint>& sphere, double thetaDeg) {
    double nearest = NAN;
    for (const auto& point : sphere) {
        if (!(std::fabs(point.thetaDeg - thetaDeg) >= std::fabs(nearest - thetaDeg))) {
            nearest = point.thetaDeg;
        }
    }
    std::vector<PatternPoint> turn;
    for (const auto& point : sphere) {
        if (point.thetaDeg == nearest && point.phiDeg >= 0 && point.phiDeg <= 180) {
            turn.push_back(point);
            if (point.phiDeg > 0 && point.phiDeg < 180) {
                turn.push_back({360 - point.phiDeg, point.gainDbi, point.thetaDeg});
            }
        }
    }
    std::sort(turn.begin(), turn.end(),
              [](const PatternPoint& a, const PatternPoint& b) { return a.phiDeg < b.phiDeg; });
    return turn;
}

double angleBetweenDeg(double azimuthDeg1, double elevationDeg1, double azimuthDeg2,
                       double elevationDeg2) {
    const double radians = M_PI / 180;
    const double a1 = azimuthDeg1 * radians;
    const double e1 = elevationDeg1 * radians;
    const double a2 = azimuthDeg2 * radians;
    const double e2 = elevationDeg2 * radians;
    const double dot =
        std::cos(e1) * std::cos(e2) * std::cos(a1 - a2) + std::sin(e1) * std::sin(e2);
    return std::acos(std::clamp(dot, -1.0, 1.0)) / radians;
}

}  // namespace lpda::nec
