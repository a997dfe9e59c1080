/*
 * Passes the socket calls straight to Winsock, whose failures come back as a negative number.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "lpda/command/serve_socket.h"

namespace lpda::cli::connection {

int wait(socket_t socket, bool writing, int milliseconds) {
    WSAPOLLFD watched{socket, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    return WSAPoll(&watched, 1, milliseconds);
}

long long receive(socket_t socket, char* into, std::size_t size) {
    // Winsock takes lengths as int, so size has to fit in one.
    return recv(socket, into, static_cast<int>(size), 0);
}

long long sendSome(socket_t socket, const char* bytes, std::size_t size) {
    return send(socket, bytes, static_cast<int>(size), 0);
}

void shut(socket_t socket) {
    shutdown(socket, SD_BOTH);
    // Winsock sockets are not file descriptors and need closesocket.
    closesocket(socket);
}

}  // namespace lpda::cli::connection
