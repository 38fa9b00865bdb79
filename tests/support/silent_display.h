#pragma once

#include <stdexcept>
#include <string>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testutil {

// An X display on the loopback address that takes the connection and never
// answers, as a server that has hung does: a client waits for its greeting
// for ever. Display N is TCP port 6000 + N.
class SilentDisplay {
public:
    SilentDisplay() : listener(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 4) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ntohs(address.sin_port) <= 6000) {
            close(listener);
            throw std::runtime_error("no loopback port above 6000 to listen on");
        }
        number = ntohs(address.sin_port) - 6000;
    }
    ~SilentDisplay() { close(listener); }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    // The value for DISPLAY.
    std::string name() const { return "127.0.0.1:" + std::to_string(number); }

    // Whether a client has connected and so now waits for an answer.
    bool awaited() const
    {
        pollfd pending{listener, POLLIN, 0};
        return poll(&pending, 1, 0) == 1;
    }

private:
    int listener;
    int number = 0;
};

} // namespace testutil
