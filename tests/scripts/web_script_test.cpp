// scripts/web.sh serving the page built by the web_page fixture: on the port
// asked for, and with one line and status 1 where that port is taken.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include <string>

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

// A loopback socket listening on a port of the system's choosing.
class taken_port {
public:
    taken_port()
    {
        socket_ = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which asks the system for a free one; getsockname below then puts
        // the port really given into address.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The calls run in this order and stop at the first that fails. A failure is recorded
        // without ending the test, and after a failed bind number_ is 0.
        if (bind(socket_, (sockaddr*)&address, length) != 0 || listen(socket_, 1) != 0 ||
            getsockname(socket_, (sockaddr*)&address, &length) != 0)
            ADD_FAILURE() << "no loopback port";
        number_ = ntohs(address.sin_port);
    }
    ~taken_port() { close(socket_); }
    int number() const { return number_; }

private:
    int socket_ = -1, number_ = 0;
};

process_result web_script(const std::string& option)
{
    // Comes back with a status only once the script has ended, so it suits options that make the
    // script stop; the serving test uses a background process instead.
    return run_process({"bash", WEB_SCRIPT, "--build-dir=" WEB_BUILD_DIR, option}, {});
}

TEST(WebScriptTest, APortInUseGivesOneLineAndStatusOne)
{
    // Has to stay in scope while the script runs, since its destructor gives the port back.
    taken_port port;
    process_result served = web_script("--port=" + std::to_string(port.number()));
    EXPECT_TRUE(served.exited_with(1));
    EXPECT_EQ(served.err,
              "flag: cannot serve the page on 127.0.0.1:" + std::to_string(port.number()) + ": Address already in use\n");
    EXPECT_EQ(served.out.find("The flag is at"), std::string::npos) << "announced a server it did not start";
}

// What a GET of `path` on the loopback port brings back; empty where nothing
// listens there.
std::string fetch(int port, const std::string& path)
{
    int connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string answer;
    if (connect(connection, (sockaddr*)&address, sizeof address) == 0) {
        // The empty line ends the request. Under HTTP/1.0 the server closes the connection after
        // its answer, which is what ends the read loop below.
        std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        if (write(connection, request.data(), request.size()) == (ssize_t)request.size()) {
            char buffer[4096];
            for (ssize_t got; (got = read(connection, buffer, sizeof buffer)) > 0;)
                answer.append(buffer, got);
        }
    }
    close(connection);
    return answer;
}

TEST(WebScriptTest, ServesThePageOnThePortAskedFor)
{
    int free_port;
    {
        // The inner scope closes the probe before the server starts, so that the port can be bound
        // again.
        taken_port probe;
        free_port = probe.number();
    }
    background_process server({"bash", WEB_SCRIPT, "--build-dir=" WEB_BUILD_DIR, "--port=" + std::to_string(free_port)},
                              {});
    std::string page;
    // At most 600 looks, 30000 / 50, counting only the sleeps and not the time spent in fetch. It
    // stops early once a page arrives or the script has ended.
    for (int waited = 0; waited < 30000 && page.empty() && server.running(); waited += 50) {
        usleep(50000);
        page = fetch(free_port, "/index.html");
    }
    EXPECT_EQ(page.rfind("HTTP/1.0 200", 0), 0u) << page.substr(0, 200) << server.result().err;
    EXPECT_NE(page.find("page.js"), std::string::npos);
    server.send_signal(SIGINT);
    EXPECT_TRUE(server.wait_for_exit(5000));
    EXPECT_NE(server.result().out.find("The flag is at http://127.0.0.1:" + std::to_string(free_port) + "/"),
              std::string::npos);
}

TEST(WebScriptTest, ABadPortIsABadArgument)
{
    // One past the highest port, 65535, then a word, then no value at all. Status 2 tells these
    // apart from a port in use, which gives 1.
    for (const char* option : {"--port=65536", "--port=eighty", "--port="}) {
        process_result served = web_script(option);
        EXPECT_TRUE(served.exited_with(2)) << option;
        EXPECT_EQ(std::count(served.err.begin(), served.err.end(), '\n'), 1) << option;
    }
}

}  // namespace
