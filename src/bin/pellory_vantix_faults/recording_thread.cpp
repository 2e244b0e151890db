/*
 * Passes jobs from the calling thread to a worker through a single slot guarded by a mutex and a
 * condition variable. A non-null job means the slot is taken: run() fills it, serve() empties it
 * once the job has returned, and run(), wait_idle() and the destructor all wait for it to be
 * empty.
 */
#include "recording_thread.h"

#include <new>
#include <system_error>

namespace vantix::faults {

RecordingThread::~RecordingThread() {
  if (!shared_) return;
  {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return shared_->job == nullptr; });
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  shared_->thread.join();
}

bool RecordingThread::start() {
  try {
    auto shared = std::make_unique<Shared>();
    shared->thread = std::thread(&RecordingThread::serve, std::ref(*shared));
    // Moving the pointer leaves the Shared object where it is, so the reference the thread already
    // holds stays valid.
    shared_ = std::move(shared);
    return true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  unavailable_ = true;  // no thread to be had (a process limit): record inline
  return false;
}

void RecordingThread::run(Job job, void* context) {
  if (unavailable_ || (!shared_ && !start())) {
    job(context);
    return;
  }
  {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return shared_->job == nullptr; });
    shared_->job = job;
    shared_->context = context;
  }
  shared_->changed.notify_all();
}

void RecordingThread::wait_idle() {
  if (!shared_) return;
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] { return shared_->job == nullptr; });
}

void RecordingThread::serve(Shared& shared) {
  std::unique_lock lock(shared.mutex);
  for (;;) {
    shared.changed.wait(lock, [&shared] { return shared.job != nullptr || shared.stopping; });
    if (shared.job == nullptr) return;
    const Job job = shared.job;
    void* const context = shared.context;
    lock.unlock();
    job(context);
    lock.lock();
    // Cleared only after the job has returned: clearing it on pickup would let wait_idle() return
    // in mid-job.
    shared.job = nullptr;
    shared.changed.notify_all();
  }
}

}  // namespace vantix::faults
