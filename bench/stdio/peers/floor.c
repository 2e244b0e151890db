/* floor: the least a newline-delimited stdio server can do, used as the
 * reference every other server in the benchmark is measured against.
 *
 *   floor       answer every non-blank input line with one fixed line shaped
 *               like the echo reply to a short text, without parsing anything
 *   floor -e    write every non-blank input line back unchanged, for the big
 *               line workload, where the cost is in moving the bytes
 *
 * Each answer leaves in a single write(2), which is what one flush per input
 * line costs at best. Input is read through a buffer that doubles when a line
 * does not fit. End of input ends the process with status 0.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char kFixedReply[] =
    "{\"jsonrpc\":\"2.0\",\"id\":0,\"result\":{\"content\":"
    "[{\"type\":\"text\",\"text\":\"bench hello\"}]}}\n";

/* Writes all of [p, p+n) to standard output; a vanished reader drops it. */
static void write_all(const char* p, size_t n) {
  while (n > 0) {
    ssize_t done = write(STDOUT_FILENO, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    p += done;
    n -= (size_t)done;
  }
}

static int is_blank(const char* line, size_t n) { return n == 0 || (n == 1 && line[0] == '\r'); }

/* Answers one line; `line` excludes its line feed, `with_lf` says if it had one. */
static void answer(int echo, const char* line, size_t n, int with_lf) {
  if (is_blank(line, n)) return;
  if (!echo) {
    write_all(kFixedReply, sizeof kFixedReply - 1);
  } else if (with_lf) {
    write_all(line, n + 1);
  } else {
    write_all(line, n);
    write_all("\n", 1);
  }
}

int main(int argc, char** argv) {
  int echo = argc > 1 && strcmp(argv[1], "-e") == 0;
  size_t capacity = (size_t)1 << 20, held = 0; /* buffer[0, held) is unanswered */
  char* buffer = malloc(capacity);
  if (buffer == NULL) return 1;
  for (;;) {
    if (held == capacity) {
      char* bigger = realloc(buffer, capacity * 2);
      if (bigger == NULL) return 1;
      buffer = bigger;
      capacity *= 2;
    }
    ssize_t got = read(STDIN_FILENO, buffer + held, capacity - held);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size_t scan = held, start = 0;
    held += (size_t)got;
    const char* lf;
    while ((lf = memchr(buffer + scan, '\n', held - scan)) != NULL) {
      size_t end = (size_t)(lf - buffer);
      answer(echo, buffer + start, end - start, 1);
      start = scan = end + 1;
    }
    if (start > 0) memmove(buffer, buffer + start, held - start);
    held -= start;
  }
  if (held > 0) answer(echo, buffer, held, 0);
  return 0;
}
