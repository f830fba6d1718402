#pragma once

// A song writer whose writes the test can hold, as a disk that stalls: the
// engine's processing thread then lags behind capture and a backlog builds up
// in its queue, as it does behind a slow disk or a slow callback. The engine
// tests give it to the processing object, or have the engine object make it
// (its writer factory).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "CPcmsink.h"
#include "IMusicFile.h"

// Holds the writers of a test: while held, every write waits, until Open or
// for `atMost` (a stalled disk comes back by itself; an engine call that
// waits for the held thread then shows as slow rather than as a hang).
class WriteHold {
public:
    void Close(std::chrono::milliseconds atMost = std::chrono::minutes(1))
    {
        std::lock_guard<std::mutex> guard(mutex);
        held = true;
        until = std::chrono::steady_clock::now() + atMost;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            held = false;
        }
        changed.notify_all();
    }
    // Until a write waits at the hold; false after a minute.
    bool WaitBlocked()
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(60), [this] { return blocked > 0; });
    }
    // Whether a write waits at the hold now.
    bool Blocked()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return blocked > 0;
    }
    // A writer passes here before each write.
    void Pass()
    {
        std::unique_lock<std::mutex> guard(mutex);
        ++blocked;
        changed.notify_all();
        changed.wait_until(guard, until, [this] { return !held; });
        held = false;
        --blocked;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    std::chrono::steady_clock::time_point until;
    int blocked = 0;
};

// The engine's WAV writer behind the hold, taking `perWrite` over each write
// besides (a slow disk).
class HeldWriter : public IMusicFile {
public:
    explicit HeldWriter(WriteHold& hold, std::chrono::milliseconds perWrite = std::chrono::milliseconds(0))
        : hold(hold), perWrite(perWrite)
    {
    }
    void Open(const char* path, const AudioParam* format) override { wav.Open(path, format); }
    bool WriteData(const void* data, unsigned size) override
    {
        hold.Pass();
        std::this_thread::sleep_for(perWrite);
        return wav.WriteData(data, size);
    }
    bool WriteTags(const char* path, const char* title, const char* artist) override
    {
        return wav.WriteTags(path, title, artist);
    }
    bool Close() override { return wav.Close(); }
    int WriteError() const override { return wav.WriteError(); }
    std::string ClosedPath() const override { return wav.ClosedPath(); }

private:
    WriteHold& hold;
    std::chrono::milliseconds perWrite;
    CPcmsink wav;
};
