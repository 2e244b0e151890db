// A thread beside the main one that runs one job at a time. The journal
// hands it the lines a pipelining client has sent, to record and judge
// while the main thread answers the lines after them.
#pragma once

#include <condition_variable>
#include <memory>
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
  // the job runs here and now. Called from one thread only, as is
  // wait_idle().
  void run(Job job, void* context);
  // Returns once no job is running: what the last one did is then visible
  // to the caller.
  void wait_idle();

 private:
  // What the two threads share. Made with the thread, on the first job: a
  // session whose client never pipelines does not even construct it (its
  // code is pages a client waiting for its first reply would wait for).
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    Job job = nullptr;
    void* context = nullptr;
    bool stopping = false;
    std::thread thread;
  };
  static void serve(Shared& shared);
  bool start();

  std::unique_ptr<Shared> shared_;
  bool unavailable_ = false;  // starting the thread failed once: jobs run inline
};

}  // namespace vantix::faults
