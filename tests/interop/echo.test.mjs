// tools/call through the SDK client: every text must come back exactly,
// prefixed by STUB_PREFIX when the server runs with it. Texts are picked for
// what breaks JSON readers and writers: escapes, control characters, the two
// characters that JSON allows raw but JavaScript once did not, multi-byte and
// four-byte UTF-8, and a line far larger than any ordinary read buffer.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { assertEchoResult, connectedSession } from './harness.mjs';

const ALL_C0_CONTROLS = Array.from({ length: 0x20 }, (_, code) =>
  String.fromCharCode(code),
).join('');

// One mebibyte of UTF-8, built from a 64-byte block that mixes ASCII,
// characters that must be escaped, and two- and four-byte sequences, so that
// escapes and multi-byte sequences straddle every buffer boundary.
function oneMebibyteText() {
  const base = 'quick "brown" fox\\ jumps\n\tover é 😀 ';
  const block = base + '.'.repeat(64 - Buffer.byteLength(base));
  const text = block.repeat((1 << 20) / 64);
  assert.equal(Buffer.byteLength(text), 1 << 20);
  return text;
}

const TEXTS = [
  ['plain ASCII', 'hello'],
  ['empty', ''],
  ['a single space', ' '],
  ['double quotes', 'say "hi" and ""'],
  ['backslashes', 'C:\\path\\to\\ and a trailing \\'],
  ['escape look-alikes stay literal', '\\u0041 \\n \\" \\\\'],
  ['slashes', '/a/b/</script>'],
  ['line feeds and carriage returns', 'one\ntwo\r\nthree\rfour\n'],
  ['tabs', '\tindented\tand\ttabbed\t'],
  ['NUL inside the text', 'before\u0000after'],
  ['every C0 control character and DEL', ALL_C0_CONTROLS + '\u007f'],
  ['U+2028 and U+2029', 'line\u2028separator paragraph\u2029separator'],
  ['accented Latin', 'héllo wörld, ça va? Ærøskøbing'],
  ['CJK, Cyrillic and right-to-left', '日本語 テキスト Привет שלום'],
  ['combining marks and a byte-order mark', 'e\u0301 a\u0308 \ufeffBOM inside'],
  ['non-breaking and ideographic spaces', '\u00a0\u3000'],
  ['characters outside the BMP', '😀 🎉 𝄞 👨‍👩‍👧 \u{10ffff}'],
  ['one mebibyte', oneMebibyteText()],
];

// undefined leaves STUB_PREFIX unset.
const PREFIXES = [
  ['without STUB_PREFIX', undefined],
  ['with STUB_PREFIX "[p] "', '[p] '],
  ['with a non-ASCII STUB_PREFIX', 'ü→😀 '],
];

const IN_FLIGHT = 300;

for (const [label, prefix] of PREFIXES) {
  describe(`echo ${label}`, () => {
    const expected = (text) => (prefix ?? '') + text;
    let session;

    before(async () => {
      session = await connectedSession({ prefix });
    });
    after(() => session?.finish());

    for (const [name, text] of TEXTS) {
      test(name, async () => {
        const result = await session.client.callTool({ name: 'echo', arguments: { text } });
        assertEchoResult(result, expected(text));
      });
    }

    test(`${IN_FLIGHT} calls in flight at once each get their own reply`, async () => {
      // Lengths vary so that replies end at arbitrary points of the pipe's
      // chunks and the client has to reassemble lines. Node warns about more
      // than 10 'drain' listeners here: the SDK's stdio transport adds one
      // per message while the server's stdin pipe is full, which is harmless.
      const texts = Array.from(
        { length: IN_FLIGHT },
        (_, i) => `call ${i} ` + 'x'.repeat((i * 397) % 5000),
      );
      const results = await Promise.all(
        texts.map((text) => session.client.callTool({ name: 'echo', arguments: { text } })),
      );
      results.forEach((result, i) => assertEchoResult(result, expected(texts[i])));
    });

    test('no transport error, nothing on stderr', async () => {
      const stderr = await session.finish();
      assert.equal(stderr, '');
      assert.deepEqual(session.errors.map(String), []);
    });
  });
}
