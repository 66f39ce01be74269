// The page in Firefox ESR, driven over WebDriver BiDi: the first screen and
// a pass cell by cell, editing keys, the three control keys, the closing
// prompt and the exit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serve, launchFirefox, Session, prompt, title, resultRow, differences, rowOf, screenText } from './harness.mjs';

let server;
let browser;
before(async () => { server = await serve(); browser = await launchFirefox(); });
after(async () => { await browser?.close(); server?.stop(); });

test('Firefox: the first screen and a pass, cell by cell', async () => {
  const session = await Session.open(browser, server);
  let dump = await session.waitsAtPrompt(3);
  assert.deepEqual(differences(dump, { 1: title, 3: prompt }), []);
  await session.keys.type('2.75');
  await session.keys.press('Enter');
  dump = await session.waitsAtPrompt(7);
  assert.deepEqual(differences(dump, { 1: title, 3: prompt + '2.75',
                                       5: resultRow(' 2 HOURS,   45 MINUTES,   0 SECONDS'), 7: prompt }), [],
                   screenText(dump));
  await session.close();
});

test('Firefox: editing keys, the keypad and a typed character', async () => {
  const session = await Session.open(browser, server);
  await session.waitsAtPrompt(3);
  await session.keys.type('1234');
  await session.keys.press('Home');
  await session.keys.press('Insert');
  await session.keys.type('9');
  await session.keys.press('End');
  await session.keys.press('Backspace');
  await session.keys.press('Numpad5');
  await session.keys.press('\u00e9');
  const dump = await session.waitUntil((d) => rowOf(d, 3).length === prompt.length + 6 && d.programWaits === 'key');
  assert.equal(rowOf(dump, 3).slice(0, -1), prompt + '91235');
  assert.equal(dump.cells[(2 * 80 + 29) * 2], 0x82);
  assert.equal(dump.cursor.shape, 'underline');  // End ended insert mode
  await session.close();
});

test('Firefox: pause, echo and break, then the closing prompt and the exit', async () => {
  const session = await Session.open(browser, server);
  await session.waitsAtPrompt(3);
  await session.keys.press('Pause');
  await session.waitUntil((d) => d.programWaits === 'control event', 'paused');
  await session.keys.type('78');
  await session.waitUntil((d) => rowOf(d, 3) === prompt + '8' && d.programWaits === 'key', 'resumed');
  await session.keys.press('Backspace');
  // WebDriver has no PrintScreen key: the echo key with the keypad's *.
  await session.keys.press('NumpadMultiply', ['Control']);
  await session.waitUntil((d) => d.bells === 1, 'the echo key');
  await session.keys.type('1.5');
  await session.keys.press('Enter');
  await session.waitsAtPrompt(7);
  const text = await session.page.evaluate(() => window.quilbyTest.printerText());
  assert.equal(text, '1.5\r\n\r\n' + resultRow(' 1 HOURS,   30 MINUTES,   0 SECONDS') + '\r\n\r\n' + prompt);
  await session.keys.press('Pause', ['Control']);
  let dump = await session.waitUntil((d) => rowOf(d, 8) === 'Hit any key to return to system' && d.programWaits === 'key');
  assert.equal(rowOf(dump, 7), prompt + '*Break*');
  await session.keys.press('q');
  dump = await session.waitUntil((d) => d.exitStatus >= 0);
  assert.equal(dump.exitStatus, 0);
  const line = await session.page.evaluate(() => document.getElementById('exit-line').textContent);
  assert.equal(line, 'quilby ended with exit status 0.');
  await session.close();
});
