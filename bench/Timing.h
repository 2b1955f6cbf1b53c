// The wall-clock time of one piece of work, on the steady clock.
#pragma once

#include <chrono>
#include <functional>

namespace bench {

inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
