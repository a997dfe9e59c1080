// What lpdacalc's screens show of the sample data set, for every test that drives a build of
// it in a window: the Linux one and the Windows one under wine expect the same.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "tests/support/screen_reader.h"

namespace lpda::e2e {

/// The sample data set: single band, 144 to 146 MHz, factor 0.95, spacing factor 0.1805.
inline constexpr std::string_view sampleDataSet = "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n";

/// A text expected at a place on a screen.
struct Shown {
    int row;
    int column;
    const char* text;  // UTF-8
    int colour;
};

inline void expectShows(const lpda::testing::ScreenReader& screen,
                        std::span<const Shown> expected) {
    for (const Shown& item : expected) {
        EXPECT_TRUE(screen.shows(item.row, item.column, item.text, item.colour))
            << "expected \"" << item.text << "\" at row " << item.row << ", column " << item.column
            << " in colour " << item.colour;
    }
}

/// The result screen of the sample data set.
inline constexpr Shown singleBandResult[] = {
    {2, 3, "EINBAND-LPDA (INI.dat)   144 - 146 MHz", 14},
    {2, 47, " MAXIMALER GEWINN ca. 9.52  dBd", 14},
    {3, 3, "KÜRZESTES  ELEMENT   =  38.97 cm", 14},
    {3, 47, " bei SPACE-RICHTWERT    = .1805", 14},
    {4, 3, "ELEMENT-VERKÜRZUNGSFAKTOR = .95", 14},
    {4, 47, " EINGABE-SPACE-FAKTOR   = .1805", 14},
    {6, 3, "Element 1=   52.3 cm", 10},
    {6, 56, "(GESAMT)", 13},
    {7, 3, "Element 2=   49.7 cm", 10},
    {7, 30, "Abstand 1=  35.9 cm", 11},
    {7, 56, "Boomlänge =   35.9 cm", 13},
    {9, 30, "Abstand 3=  34.8 cm", 11},
    {9, 56, "Boomlänge =  106.0 cm", 13},
    {12, 3, "Element 7=   38.4 cm", 10},
    {12, 30, "Abstand 6=  33.2 cm", 11},
    {12, 56, "Boomlänge =  207.2 cm", 13},
    {13, 56, "[PRT-SCRN] / [RETURN]", 14},
};

}  // namespace lpda::e2e
