// The element series of the antenna and its fixed end values.
#include <cmath>
#include <cstddef>

#include "console/number_text.h"
#include "design/binary32.h"
#include "design/design.h"

namespace lpda {

namespace {

constexpr double firstElementConstant = 7528;     // cm x MHz
constexpr double shortestElementConstant = 5690;  // cm x MHz
constexpr double limitConstant = 5730;            // cm x MHz
constexpr double spacingMultiplier = 4;
// Each spacing is this fraction of the previous one, whatever the shortening factor.
constexpr float spacingTaper = 0.985f;

// Formulas are evaluated in double and rounded once to binary32 when stored. The faults the
// hardware would flag are noted here explicitly, so nothing depends on the floating-point
// environment; the first fault is the one reported.
class FaultNote {
  public:
    float store(double value) {
        const Binary32 stored = toBinary32(value);
        if (std::isnan(value)) {
            note(ArithmeticFault::invalid);
        } else if (stored.overflow) {
            note(ArithmeticFault::overflow);
        }
        return stored.value;
    }

    // The divisor is checked before dividing; the quotient is then whatever IEEE gives.
    double divide(double dividend, double divisor) {
        if (divisor == 0) {
            note(ArithmeticFault::divisionByZero);
        }
        return dividend / divisor;
    }

    ArithmeticFault first() const { return first_; }

  private:
    void note(ArithmeticFault fault) {
        if (first_ == ArithmeticFault::none) {
            first_ = fault;
        }
    }

    ArithmeticFault first_ = ArithmeticFault::none;
};

}  // namespace

ArithmeticFault computeDesign(const DesignParameters& parameters, DesignResult& result) {
    FaultNote faults;
    const double lowerMHz = parameters.lowerMHz;
    const double upperMHz = parameters.upperMHz;
    const double factor = parameters.shorteningFactor;
    const double spacingFactor = parameters.effectiveSpacingFactor;

    result.firstElementCm = faults.store(faults.divide(firstElementConstant, lowerMHz));
    result.shortestElementCm = faults.store(faults.divide(shortestElementConstant, upperMHz));
    result.elementLimitCm = faults.store(faults.divide(limitConstant, upperMHz));
    result.gainDbd = gainEstimate(parameters.shorteningFactor);
    result.centreMHz = faults.store(roundDown((upperMHz + lowerMHz) / 2));
    result.tripleCentreMHz = faults.store(roundDown(3 * static_cast<double>(result.centreMHz)));

    // Entries past the end of this series must not keep values of an earlier one.
    result.elementLengthsCm.fill(0);
    result.spacingsCm.fill(0);
    result.boomLengthsCm.fill(0);

    float lengthCm = result.firstElementCm;
    // Four times the spacing factor times the length of element 2, not of element 1.
    float spacingCm =
        faults.store(((factor * result.firstElementCm) * spacingFactor) * spacingMultiplier);
    float boomCm = spacingCm;
    result.elementCount = maxElements;
    result.calculable = false;
    for (int n = 0; n < maxElements; ++n) {
        const auto index = static_cast<std::size_t>(n);
        result.elementLengthsCm[index] = lengthCm;
        // Only a strictly shorter element ends the series; one equal to the limit does not.
        if (lengthCm < result.elementLimitCm) {
            result.elementCount = n + 1;
            result.calculable = true;
            break;
        }
        result.spacingsCm[index] = spacingCm;
        result.boomLengthsCm[index] = boomCm;
        // Step by step from the stored values, never by powers of the factors.
        lengthCm = faults.store(factor * lengthCm);
        spacingCm = faults.store(static_cast<double>(spacingTaper) * spacingCm);
        boomCm = faults.store(static_cast<double>(spacingCm) + boomCm);
    }
    return faults.first();
}

}  // namespace lpda
