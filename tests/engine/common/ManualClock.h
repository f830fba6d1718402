#pragma once

// A steady clock the test moves by hand, for the engine's clock seams: time
// stands still between the test's steps however loaded the machine is, so a
// block queued by the test arrives exactly when the test says.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

class ManualClock {
public:
    std::chrono::steady_clock::time_point Now() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::microseconds(micros.load()));
    }
    void Advance(std::chrono::microseconds by) { micros += by.count(); }
    std::function<std::chrono::steady_clock::time_point()> Function()
    {
        return [this] { return Now(); };
    }

private:
    // Any start will do; not the clock's epoch, which nothing real reads.
    std::atomic<int64_t> micros{1000000000};
};
