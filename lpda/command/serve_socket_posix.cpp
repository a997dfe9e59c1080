/*
 * Retries poll, recv and send when a signal interrupts them, so the caller sees only a result or a
 * real failure.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "lpda/command/serve_socket.h"

namespace lpda::cli::connection {

// Gives 0 on timeout, a negative number on failure, else 1; an error or hang-up also counts as
// ready.
int wait(socket_t socket, bool writing, int milliseconds) {
    pollfd watched{socket, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    int ready = 0;
    do {
        ready = poll(&watched, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

long long receive(socket_t socket, char* into, std::size_t size) {
    ssize_t got = 0;
    do {
        got = recv(socket, into, size, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

long long sendSome(socket_t socket, const char* bytes, std::size_t size) {
    ssize_t sent = 0;
    do {
        // Without MSG_NOSIGNAL, sending to a closed peer raises SIGPIPE, which ends the process by
        // default.
        sent = send(socket, bytes, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

void shut(socket_t socket) {
    shutdown(socket, SHUT_RDWR);
    close(socket);
}

}  // namespace lpda::cli::connection
