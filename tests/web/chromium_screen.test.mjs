// The screen in Chromium: the first screen and passes cell by cell, the
// text before the take-over (NO87), the rows as text beside the canvas,
// and the canvas's pixels against the glyph table.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { PNG } from 'pngjs';
import { serve, launchChromium, Session, prompt, title, resultRow, differences, rowOf, screenText } from './harness.mjs';

let server;
let browser;
before(async () => { server = await serve(); browser = await launchChromium(); });
after(async () => { await browser?.close(); server?.stop(); });

test('the first screen: the title, a blank row and the prompt, cell by cell', async () => {
  // The program's WebAssembly decoded by the browser's own base-64 reader,
  // and through atob, as in a browser that has none.
  for (const withoutReader of [null, () => { delete Uint8Array.fromBase64; }]) {
    const session = await Session.open(browser, server, '', withoutReader);
    const dump = await session.waitsAtPrompt(3);
    assert.deepEqual(differences(dump, { 1: title, 3: prompt }), []);
    assert.equal(dump.cursor.shape, 'underline');
    // The first frame, drawn before the program's thread was there, showed
    // the same screen.
    assert.deepEqual(await session.page.evaluate(() => window.quilbyTest.firstRows()), dump.rows);
    if (withoutReader) assert.equal(await session.page.evaluate(() => typeof Uint8Array.fromBase64), 'undefined');
    await session.close();
  }
});

test('passes: each answer on its row, and the window scrolls from the seventh pass on', async () => {
  const session = await Session.open(browser, server);
  await session.waitsAtPrompt(3);
  const entries = [['2.75', ' 2 HOURS,   45 MINUTES,   0 SECONDS'], ['1.1', ' 1 HOURS,   6 MINUTES,   8.583069E-05 SECONDS'],
                   ['-1.5', '-2 HOURS,   30 MINUTES,   0 SECONDS'], ['12abc', null], ['0.5', ' 0 HOURS,   30 MINUTES,   0 SECONDS']];
  const rows = { 1: title };
  let row = 3;
  for (const [entry, answer] of entries) {
    await session.keys.type(entry);
    await session.keys.press('Enter');
    rows[row] = prompt + entry;
    if (answer) {
      rows[row + 2] = resultRow(answer);
      row += 4;
    } else {
      rows[row + 2] = 'Redo from start';
      row += 3;
    }
    rows[row] = prompt;
    const dump = await session.waitsAtPrompt(row);
    assert.deepEqual(differences(dump, rows), [], screenText(dump));
  }
  // Passes until the prompt stands on row 24: the title has scrolled away.
  while (row < 24) {
    await session.keys.type('3');
    await session.keys.press('Enter');
    row = Math.min(row + 4, 24);
    await session.waitsAtPrompt(row);
  }
  await session.keys.type('3');
  await session.keys.press('Enter');
  const dump = await session.waitUntil((d) => d.cursor.row === 24 && rowOf(d, 20) === prompt + '3' &&
                                       d.programWaits === 'key');
  assert.equal(rowOf(dump, 22), resultRow(' 3 HOURS,   0 MINUTES,   0 SECONDS').trimEnd());
  assert.equal(rowOf(dump, 24), prompt.trimEnd());
  assert.notEqual(rowOf(dump, 1), title);
  assert.equal(rowOf(dump, 25), '');
  await session.close();
});

test('NO87 from the address: its text shows before the first screen', async () => {
  for (const [query, shown] of [['NO87=%20%20soft%20float', 'soft float'], ['NO87=%20', null], ['no87=x', null]]) {
    const session = await Session.open(browser, server, '&' + query);
    await session.waitsAtPrompt(3);
    const history = await session.page.evaluate(() => window.quilbyTest.history());
    const first = history.find((rows) => rows.some((text) => text !== ''));
    assert.equal(first[0], shown ?? title, query);
    assert.equal((await session.page.evaluate(() => window.quilbyTest.firstRows()))[0], shown ?? title, query);
    await session.close();
  }
});

test('the rows as text in the live region beside the canvas', async () => {
  const session = await Session.open(browser, server);
  await session.waitsAtPrompt(3);
  await session.keys.type('2.75');
  await session.keys.press('Enter');
  await session.waitsAtPrompt(7);
  const region = await session.page.evaluate(() => {
    const element = document.getElementById('screen-text');
    return { live: element.getAttribute('aria-live'),
             rows: [...element.children].map((row) => row.textContent) };
  });
  assert.equal(region.live, 'polite');
  // The same text, copied by the button under the screen.
  await session.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  await session.page.click('#copy');
  const copied = await session.page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, region.rows.slice(0, 7).join('\n') + '\n');
  assert.equal(await session.page.evaluate(() => document.activeElement.id), 'screen');
  assert.equal(region.rows.length, 25);
  assert.deepEqual(region.rows.slice(0, 8),
                   [title, '', prompt + '2.75', '', resultRow(' 2 HOURS,   45 MINUTES,   0 SECONDS'), '',
                    prompt.trimEnd(), '']);
  await session.close();
});

test('a screenshot of the canvas is the glyph table drawn, scaled by a whole number', async () => {
  const session = await Session.open(browser, server);
  await session.waitsAtPrompt(3);
  // Characters of every kind: letters, the block and shade glyphs that
  // fonts draw with gaps, a control byte's glyph.
  await session.keys.type('2.75');
  await session.keys.press('Enter');
  await session.waitsAtPrompt(7);
  await session.keys.type('\u2591\u2592\u2593\u2588\u2584');
  const dump = await session.waitUntil((d) => rowOf(d, 7).length === 29 && d.programWaits === 'key');
  const glyphs = await session.page.evaluate(() => window.quilbyTest.glyphs());
  // The cursor blinks: it is left out of the comparison by its cell.
  const canvas = await session.page.$('canvas');
  const box = await canvas.boundingBox();
  const shot = PNG.sync.read(await canvas.screenshot());
  const scale = shot.width / 640;
  assert.ok(Number.isInteger(scale) && scale >= 1 && shot.height === 400 * scale, `${shot.width}x${shot.height}`);
  assert.equal(Math.round(box.width), 640 * scale);
  let wrong = 0;
  for (let y = 0; y < 400; ++y) {
    for (let x = 0; x < 640; ++x) {
      const row = Math.floor(y / 16) + 1;
      const column = Math.floor(x / 8) + 1;
      if (row === dump.cursor.row && column === dump.cursor.column) continue;
      const at = ((row - 1) * 80 + column - 1) * 2;
      const bits = glyphs[dump.cells[at] * 16 + (y % 16)];
      const lit = (bits >> (7 - (x % 8))) & 1;
      const want = lit ? 0xAA : 0x00;  // light grey on black
      const p = ((y * scale) * shot.width + x * scale) * 4;
      if (shot.data[p] !== want || shot.data[p + 1] !== want || shot.data[p + 2] !== want) ++wrong;
    }
  }
  assert.equal(wrong, 0);
  assert.deepEqual(session.errors, []);
  await session.close();
});
