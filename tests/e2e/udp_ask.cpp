// Sends datagrams to the keyer on 127.0.0.1 from one socket, as a logger does, and waits for its
// first answer, which it prints (a line end dropped).
//
//   udp_ask PORT TIMEOUT_MS DATAGRAM...
//
// Exits 0 with the answer, 1 when none came within TIMEOUT_MS, 2 on a wrong call.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: udp_ask PORT TIMEOUT_MS DATAGRAM...\n");
        return 2;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 2;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(std::atoi(argv[1])));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 3; i < argc; ++i) {
        if (::sendto(fd, argv[i], std::strlen(argv[i]), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) < 0)
            return 2;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, std::atoi(argv[2])) != 1)
        return 1;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0)
        return 1;
    std::string answer(buf, static_cast<std::size_t>(n));
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    std::printf("%s\n", answer.c_str());
    return 0;
}
