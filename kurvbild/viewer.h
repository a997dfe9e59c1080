// The viewer's window: the chart's top-left 640 x 480, white on black, until one key.
#pragma once

#include "kurvbild/chart_picture.h"

namespace kurvbild {

enum class ViewerEnd {
    KeyPressed,  // or the window was closed
    NoDisplay,   // nothing to show the chart on: ended at once
};

/// Shows `picture` and waits, without a time limit, for one key or the window's close.
ViewerEnd showChart(const ChartPicture& picture);

}  // namespace kurvbild
