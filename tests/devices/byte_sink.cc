// A printer on a socket for the print-queue test: listens on 127.0.0.1 at a port of the
// system's choosing, writes the port to PORT_FILE, and appends every byte that connections
// send to OUT_FILE until it is killed.
// usage: byte_sink PORT_FILE OUT_FILE
//        byte_sink --free-port    prints a port that was free a moment ago
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Listen(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  if (argc == 2 && std::strcmp(argv[1], "--free-port") == 0) {
    int fd = Listen(port);
    if (fd < 0) return 1;
    ::close(fd);
    std::printf("%d\n", port);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: byte_sink PORT_FILE OUT_FILE\n");
    return 2;
  }
  int listener = Listen(port);
  if (listener < 0) return 1;
  std::FILE* out = std::fopen(argv[2], "ab");
  if (!out) return 1;
  const std::string port_file = argv[1];
  const std::string temporary = port_file + ".new";
  std::FILE* ports = std::fopen(temporary.c_str(), "w");
  if (!ports) return 1;
  std::fprintf(ports, "%d\n", port);
  std::fclose(ports);
  std::rename(temporary.c_str(), port_file.c_str());
  for (;;) {
    int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0) continue;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(connection, buffer, sizeof buffer)) > 0) {
      std::fwrite(buffer, 1, static_cast<std::size_t>(n), out);
      std::fflush(out);
    }
    ::close(connection);
  }
}
