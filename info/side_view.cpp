#include <array>
#include <string>

#include "console/cp437.h"
#include "info/info.h"

namespace lpda {

namespace {

enum class ShapeKind { line, box, filledBox };

struct Shape {
    ShapeKind kind;
    int x1;
    int y1;
    int x2;
    int y2;
    int colour;
};

// The schematic is fixed: six elements on two booms whatever the design, so that the
// explanation below it can refer to its colours. The order matters: the white middle line
// comes last so that it shows on top of the solid boom.
constexpr std::array<Shape, 22> sideViewShapes{{
    {ShapeKind::line, 90, 57, 480, 113, 7},          // upper element length limit
    {ShapeKind::line, 90, 275, 480, 219, 7},         // lower element length limit
    {ShapeKind::line, 100, 158, 462, 158, 10},       // top edge of the rear boom
    {ShapeKind::line, 463, 158, 463, 169, 10},       // right end of the rear boom
    {ShapeKind::filledBox, 60, 160, 461, 171, 13},   // the front boom
    {ShapeKind::filledBox, 105, 61, 109, 160, 13},   // element 1, upper half
    {ShapeKind::filledBox, 105, 173, 109, 271, 10},  // element 1, lower half
    {ShapeKind::filledBox, 195, 74, 199, 158, 10},   // element 2, upper half
    {ShapeKind::filledBox, 195, 172, 199, 258, 13},  // element 2, lower half
    {ShapeKind::filledBox, 275, 85, 279, 159, 13},   // element 3, upper half
    {ShapeKind::filledBox, 275, 173, 279, 247, 10},  // element 3, lower half
    {ShapeKind::filledBox, 345, 95, 348, 158, 10},   // element 4, upper half
    {ShapeKind::filledBox, 345, 172, 348, 237, 13},  // element 4, lower half
    {ShapeKind::filledBox, 405, 104, 408, 159, 13},  // element 5, upper half
    {ShapeKind::filledBox, 405, 172, 408, 228, 10},  // element 5, lower half
    {ShapeKind::filledBox, 455, 111, 457, 158, 10},  // element 6, upper half
    {ShapeKind::filledBox, 455, 172, 457, 221, 13},  // element 6, lower half
    {ShapeKind::box, 500, 159, 511, 171, 13},        // front view: the front tube
    {ShapeKind::box, 516, 159, 527, 171, 10},        // front view: the rear tube
    {ShapeKind::filledBox, 508, 157, 509, 221, 13},  // front view: element pointing down
    {ShapeKind::filledBox, 518, 174, 519, 110, 10},  // front view: element pointing up
    {ShapeKind::line, 90, 165, 480, 165, 15},        // middle line the lengths start from
}};

void drawShape(Console& console, const Shape& shape) {
    switch (shape.kind) {
        case ShapeKind::line:
            console.drawLine(shape.x1, shape.y1, shape.x2, shape.y2, shape.colour);
            break;
        case ShapeKind::box:
            console.drawBox(shape.x1, shape.y1, shape.x2, shape.y2, shape.colour);
            break;
        case ShapeKind::filledBox:
            console.fillBox(shape.x1, shape.y1, shape.x2, shape.y2, shape.colour);
            break;
    }
}

void printLineAt(Console& console, int row, int column, const std::string& cp437) {
    console.moveCursor(row, column);
    console.printText(cp437);
    console.endLine();
}

}  // namespace

void showSideView(Console& console) {
    console.clearScreen();
    console.enterGraphicsMode();

    console.setColours(14, 0);
    printLineAt(console, 2, 28, " LPDA V 7e von QX7ZRB"_cp);
    printLineAt(console, 3, 4,
                "         B E R E C H N U N G   L O G A R.- P E R I O D I S C H E R  "_cp);
    printLineAt(console, 4, 4, "                       D I P O L A N T E N N E N"_cp);

    // The labels go first: text replaces whole cells, and the drawing must stay on top.
    console.moveCursor(9, 4);
    console.setColours(13, 0);
    console.printText("Element  1          2         3        4      5      6"_cp);
    console.endLine();
    console.moveCursor(12, 4);
    console.setColours(13, 0);
    console.printText("           --Abst.1--     A2       A3      A4     A5"_cp);
    console.endLine();

    for (const Shape& shape : sideViewShapes) {
        drawShape(console, shape);
    }

    // The caption's cells hold no part of the drawing, so it can come after it.
    printLineAt(console, 17, 35, "Seitenansicht             von vorn"_cp);
}

}  // namespace lpda
