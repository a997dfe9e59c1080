// A shape-preserving piecewise cubic through given points (Fritsch-Carlson, in the form that
// sets each inner slope to a weighted harmonic mean of the neighbouring secants). It never
// overshoots the data: between two knots it stays between their values, and at a knot where
// the data turn it is flat, so a knot holding the smallest value is the curve's minimum.
#pragma once

#include <cstddef>
#include <vector>

namespace kurvbild {

class MonotoneCubic {
  public:
    /// `xs` strictly increasing, as many `ys`, at least two points; otherwise
    /// std::invalid_argument.
    MonotoneCubic(std::vector<double> xs, std::vector<double> ys);

    /// The value at x; outside the knots the end pieces are continued.
    double operator()(double x) const;
    /// The slope at x.
    double slope(double x) const;

    double firstX() const { return xs_.front(); }
    double lastX() const { return xs_.back(); }

  private:
    std::size_t pieceFor(double x) const;

    std::vector<double> xs_;
    std::vector<double> ys_;
    std::vector<double> slopes_;
};

}  // namespace kurvbild
