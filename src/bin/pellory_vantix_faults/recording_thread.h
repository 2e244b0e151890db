// A thread beside the main one that runs one job at a time. The journal
// hands it the lines a pipelining client has sent, to record and judge
// while the main thread answers the lines after them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vantix::faults {

class RecordingThread {
 public:
  using Job = void (*)(void* context);

  RecordingThread() = default;
  // Waits for the job at hand, then ends the thread.
  ~RecordingThread();
  RecordingThread(const RecordingThread&) = delete;
  RecordingThread& operator=(const RecordingThread&) = delete;

  // Runs job(context) on the thread once the job before it has finished;
  // the thread starts on the first job. Where no thread can be started,
  // the job runs here and now.
  void run(Job job, void* context);
  // Returns once no job is running: what the last one did is then visible
  // to the caller.
  void wait_idle();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_ = nullptr;
  void* context_ = nullptr;
  bool stopping_ = false;
  bool unavailable_ = false;  // starting the thread failed once: jobs run inline
  std::thread thread_;
};

}  // namespace vantix::faults
