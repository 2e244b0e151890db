#include "catalogue.h"

namespace vantix::faults {

std::string_view help_text() noexcept {
  return R"(usage: pellory_vantix_faults [--fail] [--exit-after-list] [FAULT...]
       pellory_vantix_faults --help | --version

The stub MCP server pellory_vantix, with faults chosen on the command line.
With no fault it answers exactly as pellory_vantix does. Any other argument
is a usage error (status 2).

A fault is one argument, TRIGGER:ACTION[:VALUE...]. TRIGGER is
  start        before any input is read
  eof          when input ends
  METHOD       every message with that method (initialize, tools/call, ...)
  *            every request (every message that carries an id)
  METHOD#N     only the Nth message with that method (N from 1); also *#N
Faults compose: initialize:delay:200 tools/call#2:cut is one run.

death
  exit[:STATUS]       one line on stderr, then end with STATUS (default 1,
                      0 to 255) before writing anything for the message
  cut                 write the first half of the reply line, no line feed,
                      then end with status 0
silence
  drop                no reply to the message; the others are served
  delay:MS            wait MS milliseconds (0 to 3600000), then reply
  stall               no reply, read nothing more, stay alive until a signal
  eof:linger[:MS]     at end of input stay alive MS milliseconds, or until a
                      signal, instead of exiting
  start:ignore-sigterm  SIGTERM is ignored: the client must send SIGKILL
framing
  noise[:TEXT]        a line that is not JSON before the reply (at start: a
                      banner before anything is read)
  crlf                every line written for the message ends with CR LF
  bom                 a UTF-8 byte order mark before the reply line
  pretty              the reply written across several indented lines
  split:K:MS          the reply line written in K pieces (2 to 4096), MS
                      milliseconds apart
  bad-utf8            the byte 0xFF inside the reply's last string (the
                      echoed text of tools/call)
size
  pad:BYTES           the reply line grown to at least BYTES (up to
                      268435456): the echoed text of tools/call, elsewhere
                      a "_meta":{"padding":"..."} member
server-initiated
  notify-first        initialize: notifications/stub before the reply
  ping                a ping request (id "vantix-ping-N") before the reply;
                      the client's answer to it is read and dropped
  list-changed        notifications/tools/list_changed after the reply
version
  version:V           initialize answers protocol revision V
  version:echo        initialize answers the revision the client asked for
  reject-version      initialize gets error -32602 "Unsupported protocol
                      version", data {"supported":[...],"requested":...}
errors
  error:CODE[:MESSAGE]  a JSON-RPC error reply instead of the result
                      (MESSAGE default "stub error")
  tool-error          tools/call: the result has "isError":true
stderr
  stderr:BYTES        BYTES of log lines on stderr (up to 1073741824), at
                      start, at eof, or before the message's reply
ids
  wrong-id            the reply carries the id "vantix-wrong-id"
  id-type             the reply carries the id with its type flipped (1 and
                      "1")
  twice               the reply line written twice

Examples
  pellory_vantix_faults tools/call:stall
  pellory_vantix_faults initialize:delay:200 tools/call#2:cut
  pellory_vantix_faults initialize:version:1999-01-01 start:noise:booting
)";
}

}  // namespace vantix::faults
