// The viewer's window: the chart's top-left 640 x 480, white on black, until one key.
#pragma once

#include <functional>

#include "kurvbild/chart_picture.h"

namespace kurvbild {

enum class ViewerEnd {
    KeyPressed,  // or the window was closed
    NoDisplay,   // nothing to show the chart on: ended at once
};

/// Shows the picture `draw` makes and waits, without a time limit, for one key or the
/// window's close. The picture is drawn only once there is a display to show it on, so that
/// without one the viewer ends at once.
ViewerEnd showChart(const std::function<ChartPicture()>& draw);

}  // namespace kurvbild
