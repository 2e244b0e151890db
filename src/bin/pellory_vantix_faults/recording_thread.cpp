#include "recording_thread.h"

#include <system_error>

namespace vantix::faults {

RecordingThread::~RecordingThread() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return job_ == nullptr; });
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void RecordingThread::run(Job job, void* context) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return job_ == nullptr; });
    if (!thread_.joinable() && !unavailable_) {
      try {
        thread_ = std::thread(&RecordingThread::serve, this);
      } catch (const std::system_error&) {
        unavailable_ = true;  // no thread to be had (a process limit): record inline
      }
    }
    if (!unavailable_) {
      job_ = job;
      context_ = context;
    }
  }
  if (unavailable_) {
    job(context);
    return;
  }
  changed_.notify_all();
}

void RecordingThread::wait_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return job_ == nullptr; });
}

void RecordingThread::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return job_ != nullptr || stopping_; });
    if (job_ == nullptr) return;
    const Job job = job_;
    void* const context = context_;
    lock.unlock();
    job(context);
    lock.lock();
    job_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace vantix::faults
