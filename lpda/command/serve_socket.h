// The socket calls of lpda serve's connections, one source for each system.
#pragma once

#include <httplib.h>

#include <cstddef>

namespace lpda::cli::connection {

/// Waits until the socket can be read (or written): > 0 it can, 0 not within `milliseconds`,
/// < 0 it failed.
int wait(socket_t socket, bool writing, int milliseconds);

/// What recv and send give: the bytes moved, 0 at the peer's end (receive), < 0 an error.
long long receive(socket_t socket, char* into, std::size_t size);
long long sendSome(socket_t socket, const char* bytes, std::size_t size);

/// Ends the connection both ways and closes the socket.
void shut(socket_t socket);

}  // namespace lpda::cli::connection
