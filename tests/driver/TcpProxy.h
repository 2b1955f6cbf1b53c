// A TCP relay on 127.0.0.1 in front of the server, so that a test can cut the network in the
// middle of a conversation the way a vanished server or a pulled cable does.
#pragma once

#include <atomic>
#include <thread>

namespace drivertest {

class TcpProxy {
  public:
    explicit TcpProxy(int targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int Port() const { return port_; }
    // Closes every relayed connection and accepts no new ones; returns when that is done.
    void Cut();

  private:
    void Run();
    int targetPort_;
    int port_ = 0;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> cut_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace drivertest
