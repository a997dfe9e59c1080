#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>

#include "lpda/command/serve_socket.h"

namespace lpda::cli::connection {

int wait(socket_t socket, bool writing, int milliseconds) {
    WSAPOLLFD watched{socket, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    return WSAPoll(&watched, 1, milliseconds);
}

long long receive(socket_t socket, char* into, std::size_t size) {
    return recv(socket, into, static_cast<int>(size), 0);
}

long long sendSome(socket_t socket, const char* bytes, std::size_t size) {
    return send(socket, bytes, static_cast<int>(size), 0);
}

void addressOf(socket_t socket, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    int length = sizeof address;
    auto* name = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(socket, name, &length) : getsockname(socket, name, &length)) != 0) {
        return;
    }
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(name, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

void shut(socket_t socket) {
    shutdown(socket, SD_BOTH);
    closesocket(socket);
}

}  // namespace lpda::cli::connection
