#pragma once

#include <chrono>

// A descriptor another thread makes readable to wake a thread waiting in poll() (an eventfd),
// closed with this object.
class WakeEvent {
  public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    int fd() const { return fd_; }
    // Makes fd() readable; safe from any thread.
    void signal();
    // Waits until signalled or the deadline passes: true when signalled.
    bool wait(std::chrono::steady_clock::time_point deadline) const;

  private:
    int fd_ = -1;
};
