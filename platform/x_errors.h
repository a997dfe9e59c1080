#pragma once

namespace lpda {

/// Lets the program live through the X errors that only say a window it sent an event to is
/// gone. SDL wakes its own event wait with an event sent to the program's window over a
/// second connection to the X server; the server orders the two connections as it likes, so
/// such an event can arrive after the window was destroyed on the first, and Xlib's default
/// handler ends the program for the BadWindow that follows. Every other X error still goes to
/// the handler installed before.
///
/// Call it before SDL starts its video driver: SDL puts back the handler it found there before
/// it closes that second connection, which is where the error usually turns up. Installing
/// more than once changes nothing. Where the program does not use X it does nothing.
void tolerateEventsToVanishedWindows();

}  // namespace lpda
