// The journal file: a record of a session that several processes may append
// to at once, and what the journal asks of the process around it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantix::platform {

// Opens `path` (UTF-8) for appending, creating it readable and writable by
// its owner only (mode 0600 where files have modes). Every write goes to the
// end of the file, whoever else appends to it. Returns the descriptor, or -1
// when the file cannot be opened; `error` then gets a short reason.
int open_journal(const char* path, const char*& error) noexcept;

// Writes `size` bytes with a single write call, so that records of several
// processes appending to one file never mix within a record. Returns false
// when the call failed or wrote fewer bytes (disk full, quota, I/O error).
bool append_record(int fd, const char* data, std::size_t size) noexcept;

// Asks the system to put what was written on stable storage (the journal's
// last record before the process ends).
void sync_journal(int fd) noexcept;

// The id of this process.
std::uint64_t process_id() noexcept;

// How many bytes wait unread on `fd` (a pipe); 0 when unknown.
std::size_t bytes_waiting(int fd) noexcept;

}  // namespace vantix::platform
