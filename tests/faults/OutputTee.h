// Passes standard output and standard error through to where they went, keeping a copy, so
// that a test program can check its own output (for the connection password) at its end.
#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace robustness {

class OutputTee {
  public:
    OutputTee() = default;
    ~OutputTee();
    OutputTee(const OutputTee&) = delete;
    OutputTee& operator=(const OutputTee&) = delete;

    // From now on file descriptors 1 and 2 write into pipes read by two threads.
    void Start();
    // Puts 1 and 2 back and returns everything that passed.
    std::string Stop();
    // What passed so far.
    std::string Captured() const;
    // Passes on what is still in the pipes, at once (a fatal signal, a sanitizer's report just
    // before it ends the process). Async-signal-safe.
    void Flush() noexcept;

  private:
    void Pump(int from, int to);

    struct Stream {
        int saved = -1;  // the original descriptor
        int read = -1;   // the pipe's reading end
        std::thread pump;
    };
    Stream streams_[2];
    mutable std::mutex mutex_;
    std::string text_;
    bool stopping_ = false;
    bool running_ = false;
};

}  // namespace robustness
