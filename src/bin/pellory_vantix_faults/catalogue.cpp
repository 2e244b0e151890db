#include "catalogue.h"

namespace vantix::faults {

std::string_view help_text() noexcept {
  return R"(usage: pellory_vantix_faults [--era ERA] [--journal PATH] [--fail]
                             [--exit-after-list] [FAULT...]
       pellory_vantix_faults --help | --version

The stub MCP server pellory_vantix, with faults chosen on the command line.
With no fault it answers exactly as pellory_vantix does. Any other argument
is a usage error (status 2).

--era ERA (or --era=ERA) chooses the protocol era it speaks:
  legacy       the default: revision 2025-06-18, initialize first, exactly
               as pellory_vantix
  modern       revision 2026-07-28: no initialize; server/discover, and every
               request carries params._meta io.modelcontextprotocol/
               protocolVersion and io.modelcontextprotocol/clientCapabilities
  dual         both: initialize is legacy, server/discover is modern, and any
               other message is modern when its params._meta carries one of
               those two fields, legacy otherwise

--journal PATH (or --journal=PATH) writes a journal of the session, one JSON
object per line: the start, every line read and written, each fault, stderr
output, the end of input, a signal, the exit, and the client checks (the
rules of the protocol the client kept or broke, each decided as soon as it
can be). %p in PATH becomes the process id; without it the file is appended
to. The file is made readable by its owner only; a path that cannot be
opened is a usage error. pellory_vantix_report reads journals back.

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
  drop-if-meta        no reply when the message's params carry a _meta member
  delay:MS            wait MS milliseconds (0 to 3600000), then reply
  stall               no reply, none after it, alive until a signal; with
                      --journal later lines are still read and recorded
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
  reject-version      an unsupported-version error instead of the result:
                      -32022 in the modern era, -32602 in the legacy era,
                      with "data":{"supported":[...],"requested":...}
  supported:V[,V...]  the versions the reply lists (supportedVersions of
                      server/discover, the supported list of -32022); an
                      empty LIST lists none. What is accepted stays the same
result members
  omit:NAME           the result without its member NAME (resultType, ttlMs,
                      cacheScope, ...)
  set:NAME:JSON       the result's member NAME set to the JSON text
errors
  error:CODE[:MESSAGE]  a JSON-RPC error reply instead of the result
                      (MESSAGE default "stub error")
  data:JSON           an error reply carries "data":JSON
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
  pellory_vantix_faults --era modern server/discover:delay:1500
  pellory_vantix_faults --era dual server/discover:supported:2025-06-18
)";
}

}  // namespace vantix::faults
