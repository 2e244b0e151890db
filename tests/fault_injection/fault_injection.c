/* Preloaded into the server under test (LD_PRELOAD), this library wraps
 * read(2) and write(2) and, for descriptor 0 and descriptor 1 only, makes
 * them behave in the ways a real pipe or terminal may: short transfers,
 * interruptions, and failures.
 *
 * VANTIX_FAULTS holds a comma-separated list of:
 *   one_byte_reads   every read from descriptor 0 asks for one byte at most
 *   short_writes     every write to descriptor 1 passes 1 to 7 bytes at most
 *   eintr            every other call on descriptor 0 or 1 fails with EINTR
 *                    before doing anything
 *   epipe_writes     every write to descriptor 1 fails with EPIPE
 *   eagain_writes    every write to descriptor 1 fails with EAGAIN
 *   read_error_at=N  reads from descriptor 0 deliver the first N bytes, then
 *                    fail with EIO
 *
 * VANTIX_FAULTS_REPORT, when set, names a file that receives at exit one
 * line of counts, so the test can tell how far the process read its input:
 *   bytes_read=N end_of_input=0|1 failed_writes=N
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*read_function)(int, void*, size_t);
typedef ssize_t (*write_function)(int, const void*, size_t);

static read_function real_read;
static write_function real_write;

static int one_byte_reads;
static int short_writes;
static int interrupt_calls;
static int write_errno; /* 0, EPIPE or EAGAIN */
static int read_error_armed;
static unsigned long long read_error_at;

static unsigned long long bytes_read;
static int end_of_input;
static unsigned long long failed_writes;
static unsigned long long interruptible_calls;
static unsigned long long short_write_calls;

static int mode_named(const char* list, const char* name) {
  const size_t length = strlen(name);
  for (const char* at = list; (at = strstr(at, name)) != NULL; at += length) {
    const int starts = at == list || at[-1] == ',';
    const int ends = at[length] == '\0' || at[length] == ',' || at[length] == '=';
    if (starts && ends) return 1;
  }
  return 0;
}

static void resolve(void) {
  if (real_read != NULL) return;
  *(void**)&real_read = dlsym(RTLD_NEXT, "read");
  *(void**)&real_write = dlsym(RTLD_NEXT, "write");
}

__attribute__((constructor)) static void read_modes(void) {
  resolve();
  const char* modes = getenv("VANTIX_FAULTS");
  if (modes == NULL) return;
  one_byte_reads = mode_named(modes, "one_byte_reads");
  short_writes = mode_named(modes, "short_writes");
  interrupt_calls = mode_named(modes, "eintr");
  if (mode_named(modes, "epipe_writes")) write_errno = EPIPE;
  if (mode_named(modes, "eagain_writes")) write_errno = EAGAIN;
  const char* error_at = strstr(modes, "read_error_at=");
  if (error_at != NULL) {
    read_error_armed = 1;
    read_error_at = strtoull(error_at + strlen("read_error_at="), NULL, 10);
  }
}

__attribute__((destructor)) static void write_report(void) {
  const char* path = getenv("VANTIX_FAULTS_REPORT");
  if (path == NULL) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[160];
  const int length =
      snprintf(line, sizeof line, "bytes_read=%llu end_of_input=%d failed_writes=%llu\n",
               bytes_read, end_of_input, failed_writes);
  if (length > 0) (void)real_write(fd, line, (size_t)length);
  close(fd);
}

/* True on every other call when interruptions are asked for. */
static int interrupt_this_call(void) { return interrupt_calls && (interruptible_calls++ % 2 == 0); }

ssize_t read(int fd, void* buffer, size_t count) {
  resolve();
  if (fd != STDIN_FILENO) return real_read(fd, buffer, count);
  if (interrupt_this_call()) {
    errno = EINTR;
    return -1;
  }
  if (one_byte_reads && count > 1) count = 1;
  if (read_error_armed) {
    if (bytes_read >= read_error_at) {
      errno = EIO;
      return -1;
    }
    if (count > read_error_at - bytes_read) count = (size_t)(read_error_at - bytes_read);
  }
  const ssize_t got = real_read(fd, buffer, count);
  if (got > 0) bytes_read += (unsigned long long)got;
  if (got == 0 && count > 0) end_of_input = 1;
  return got;
}

ssize_t write(int fd, const void* buffer, size_t count) {
  resolve();
  if (fd != STDOUT_FILENO) return real_write(fd, buffer, count);
  if (interrupt_this_call()) {
    errno = EINTR;
    return -1;
  }
  if (write_errno != 0) {
    ++failed_writes;
    errno = write_errno;
    return -1;
  }
  if (short_writes) {
    const size_t most = 1 + (size_t)(short_write_calls++ % 7);
    if (count > most) count = most;
  }
  const ssize_t written = real_write(fd, buffer, count);
  if (written < 0) ++failed_writes;
  return written;
}
