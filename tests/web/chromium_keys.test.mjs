// The key table through real key events in Chromium: characters, the
// editing keys, the keypad, Ctrl and Alt combinations, the bells and the
// function-key line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serve, launchChromium, Session, prompt, rowOf, cellOf, screenText } from './harness.mjs';

let server;
let browser;
before(async () => { server = await serve(); browser = await launchChromium(); });
after(async () => { await browser?.close(); server?.stop(); });

// Each stroke: a key's name or a character, [name, ...modifiers] for a
// combination, or '=text' for text typed key by key.
async function strike(keys, stroke) {
  if (Array.isArray(stroke)) return keys.press(stroke[0], stroke.slice(1));
  if (typeof stroke === 'object') return keys.press(stroke);
  if (stroke.startsWith('=')) return keys.type(stroke.slice(1));
  return keys.press(stroke);
}

const cases = [
  { name: 'overwrite at Home', strokes: ['=1234', 'Home', '=9'], line: '9234' },
  { name: 'insert after Ins', strokes: ['=1234', 'Home', 'Insert', '=9'], line: '91234', shape: 'block' },
  { name: 'Left ends insert mode', strokes: ['=12', 'Insert', 'ArrowLeft', '=9'], line: '19', shape: 'underline' },
  { name: 'Right at the end types a blank', strokes: ['=12', 'ArrowRight', '=3'], line: '12 3' },
  { name: 'Backspace and Del', strokes: ['=1234', 'Backspace', 'Home', 'Delete'], line: '23' },
  { name: 'Esc erases the line', strokes: ['=12345', 'Escape'], line: '' },
  { name: 'Tab to the next multiple of eight', strokes: ['=12345', 'Tab', '=x'], line: '12345   x' },
  { name: 'End and Ctrl+End', strokes: ['=abcdef', 'Home', 'ArrowRight', ['End', 'Control'], 'End', '=z'], line: 'az' },
  { name: 'Ctrl+Left and Ctrl+Right by word',
    strokes: ['=abc  def', ['ArrowLeft', 'Control'], ['ArrowLeft', 'Control'], '=X', ['ArrowRight', 'Control'], '=Y'],
    line: 'Xbc  Yef' },
  { name: 'Ctrl+letters by code', strokes: ['=abc', ['k', 'Control'], ['e', 'Control'], '=Z'], line: 'Z' },
  { name: 'Ctrl+Z and Ctrl+S are characters', strokes: [['z', 'Control'], ['s', 'Control']], bytes: [26, 19] },
  { name: 'the keypad with Num Lock', strokes: ['Numpad1', 'Numpad2', 'NumpadDecimal', 'Numpad5'], line: '12.5' },
  { name: 'the keypad without Num Lock',
    strokes: ['=123', { key: 'Home', code: 'Numpad7', keyCode: 36, location: 3 },
              { key: 'Delete', code: 'NumpadDecimal', keyCode: 46, location: 3 }], line: '23' },
  { name: 'typed characters through code page 437', strokes: ['\u00e9', '\u00bd', '\u2588'], bytes: [0x82, 0xAB, 0xDB] },
  { name: 'a character code page 437 lacks is no key', strokes: ['=a', '\u20ac', '=b'], line: 'ab' },
  { name: 'Up, Down and PgUp ring', strokes: ['ArrowUp', 'ArrowDown', 'PageUp', '=1'], line: '1', bells: 3 },
  { name: 'Alt+X rings, F1 does nothing', strokes: [['x', 'Alt'], 'F1', '=1'], line: '1', bells: 1 },
];

for (const c of cases) {
  test(`keys: ${c.name}`, async () => {
    const session = await Session.open(browser, server);
    const start = await session.waitsAtPrompt(3);
    for (const stroke of c.strokes) await strike(session.keys, stroke);
    // The last key's effect drawn: a marker typed after it shows.
    await session.keys.press('F2');
    const expectedLength = prompt.length + (c.line !== undefined ? c.line.length : c.bytes.length);
    const dump = await session.waitUntil((d) => d.programWaits === 'key' && d.frames > start.frames &&
        (c.line === undefined || rowOf(d, 3) === (prompt + c.line).trimEnd()) &&
        (c.bells === undefined || d.bells >= c.bells) && (c.shape === undefined || d.cursor.shape === c.shape),
        c.name);
    if (c.line !== undefined) assert.equal(rowOf(dump, 3), (prompt + c.line).trimEnd(), screenText(dump));
    if (c.bytes) {
      assert.deepEqual(c.bytes.map((_, i) => cellOf(dump, 3, 25 + i).character), c.bytes);
      assert.equal(dump.cursor.column, expectedLength + 1);
    }
    assert.equal(dump.bells, c.bells ?? 0);
    if (c.shape) assert.equal(dump.cursor.shape, c.shape);
    assert.deepEqual(session.errors, []);
    await session.close();
  });
}

test('keys: the keypad Enter ends the entry', async () => {
  const session = await Session.open(browser, server);
  await session.waitsAtPrompt(3);
  for (const key of ['Numpad2', 'NumpadDecimal', 'Numpad7', 'Numpad5', 'NumpadEnter']) await session.keys.press(key);
  const dump = await session.waitsAtPrompt(7);
  assert.equal(rowOf(dump, 5), ' '.repeat(28) + ' 2 HOURS,   45 MINUTES,   0 SECONDS');
  await session.close();
});

test('keys: every key the program takes is kept from the browser', async () => {
  const session = await Session.open(browser, server);
  await session.waitsAtPrompt(3);
  // A listener behind the page's own sees what the browser would still act
  // on.
  await session.page.evaluate(() => {
    window.defaults = [];
    window.addEventListener('keydown', (event) => window.defaults.push(`${event.code}:${event.defaultPrevented}`), true);
  });
  await session.keys.press('F5');
  await session.keys.press('Tab');
  await session.keys.press('l', ['Control']);
  await session.keys.press('Backspace');
  await session.waitUntil((d) => d.bells === 1 && d.programWaits === 'key');
  const defaults = await session.page.evaluate(() => window.defaults);
  assert.deepEqual(defaults.filter((entry) => entry.endsWith(':false')), []);
  assert.ok(defaults.length >= 4, defaults.join(' '));
  await session.close();
});
