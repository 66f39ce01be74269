// The control keys in Chromium, each pressed and released as a keyboard
// sends them: break, pause and printer echo; the closing prompt, the exit
// status under the screen and the page's offer to start again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serve, launchChromium, Session, prompt, resultRow, rowOf } from './harness.mjs';

let server;
let browser;
before(async () => { server = await serve(); browser = await launchChromium(); });
after(async () => { await browser?.close(); server?.stop(); });

// Ctrl+Pause as a PC keyboard sends it: Ctrl turns Pause into Cancel.
const ctrlPause = { key: 'Cancel', code: 'Pause', keyCode: 3 };

async function endLine(session) {
  return session.page.evaluate(() => ({
    shown: !document.getElementById('ended').hidden,
    text: document.getElementById('exit-line').textContent,
  }));
}

test('the break key: *Break* at the cursor, the closing prompt, the exit status under the screen', async () => {
  for (const [name, key] of [['Ctrl+Pause', ctrlPause], ['Ctrl+ScrollLock', 'ScrollLock']]) {
    const session = await Session.open(browser, server);
    await session.waitsAtPrompt(3);
    await session.keys.type('12');
    // With Alt as well it does nothing.
    await session.keys.press(key, ['Control', 'Alt']);
    await session.keys.type('3');
    await session.waitForRow(3, prompt + '123');
    await session.keys.press('ArrowLeft');
    await session.keys.press(key, ['Control']);
    let dump = await session.waitUntil((d) => rowOf(d, 4) === 'Hit any key to return to system' &&
                                       d.programWaits === 'key', `${name}: the closing prompt`);
    assert.equal(rowOf(dump, 3), prompt + '12*Break*', name);
    assert.equal(dump.exitStatus, -1);
    // The key that ends it; the line end after it; the end shown.
    await session.keys.press('x');
    dump = await session.waitUntil((d) => d.exitStatus >= 0, `${name}: the end`);
    assert.equal(dump.exitStatus, 0);
    assert.equal(rowOf(dump, 4), 'Hit any key to return to system');
    assert.deepEqual(await endLine(session), { shown: true, text: 'quilby ended with exit status 0.' });
    await session.close();
  }
});

test('Ctrl+C while typing: the end of the line, then *Break*', async () => {
  const session = await Session.open(browser, server);
  await session.waitsAtPrompt(3);
  await session.keys.type('1234');
  await session.keys.press('Home');
  await session.keys.press('c', ['Control']);
  const dump = await session.waitUntil((d) => rowOf(d, 4) === 'Hit any key to return to system');
  assert.equal(rowOf(dump, 3), prompt + '1234*Break*');
  await session.close();
});

test('the closing prompt: the break and pause keys do not count as its key; start again', async () => {
  const session = await Session.open(browser, server);
  await session.waitsAtPrompt(3);
  await session.keys.press(ctrlPause, ['Control']);
  await session.waitUntil((d) => rowOf(d, 4) === 'Hit any key to return to system' && d.programWaits === 'key');
  await session.keys.press(ctrlPause, ['Control']);
  await session.keys.press('Pause');
  await session.keys.press('NumLock', ['Control']);
  await session.keys.press('Shift');
  // Still waiting: the closing prompt's key is the next ordinary one.
  let dump = await session.dump();
  assert.equal(dump.exitStatus, -1);
  await session.keys.press('Enter');
  dump = await session.waitUntil((d) => d.exitStatus >= 0);
  assert.equal(dump.exitStatus, 0);
  // The page offers to start again: a fresh run, the first screen.
  await Promise.all([session.page.waitForNavigation(), session.page.click('#again')]);
  await session.waitsAtPrompt(3);
  await session.close();
});

// The pause key holds the program; the next ordinary key resumes it and is
// not seen; modifier keys alone do not resume it; while paused a release
// counts as a press; the break key only resumes.
test('the pause key, Pause alone or Ctrl+NumLock, both ways', async () => {
  const cases = [
    { name: 'the next key resumes unseen', strokes: ['7', '8'], line: '8' },
    { name: 'Shift and Ctrl alone do not resume', strokes: [['Shift'], ['Control'], '7', '8'], line: '8' },
    { name: 'Enter resumes unseen too', strokes: ['Enter', '9'], line: '9' },
    { name: 'the break key only resumes', strokes: [[ctrlPause, 'Control'], '5'], line: '5' },
    { name: 'the release of a key held before the pause resumes', before: '6', strokes: ['up:6', '4'], line: '64' },
  ];
  for (const pause of [['Pause'], ['NumLock', 'Control']]) {
    for (const c of cases) {
      const what = `${pause.join('+')}: ${c.name}`;
      const session = await Session.open(browser, server);
      await session.waitsAtPrompt(3);
      if (c.before) await session.keys.down(c.before);
      await session.keys.press(pause[0], pause.slice(1));
      await session.waitUntil((d) => d.programWaits === 'control event', `${what}: paused`);
      for (const stroke of c.strokes) {
        if (Array.isArray(stroke)) await session.keys.press(stroke[0], stroke.slice(1));
        else if (stroke.startsWith('up:')) await session.keys.up(stroke.slice(3));
        else await session.keys.press(stroke);
      }
      const dump = await session.waitUntil((d) => rowOf(d, 3) === prompt + c.line && d.programWaits === 'key', what);
      assert.equal(rowOf(dump, 4), '', what);  // no break, no entry
      await session.close();
    }
  }
});

test('the echo key, Ctrl+PrintScreen or Ctrl with the keypad *: the printer as a text to save', async () => {
  for (const echo of ['PrintScreen', 'NumpadMultiply']) {
    const session = await Session.open(browser, server);
    await session.waitsAtPrompt(3);
    await session.keys.press(echo, ['Control']);
    // The key reaches the line editor as well, which rings for it.
    await session.waitUntil((d) => d.bells === 1, `${echo}: the bell`);
    await session.keys.type('2.75');
    await session.keys.press('Enter');
    await session.waitsAtPrompt(7);
    const printed = '2.75\r\n\r\n' + resultRow(' 2 HOURS,   45 MINUTES,   0 SECONDS') + '\r\n\r\n' + prompt;
    await session.waitUntil((d) => d.printerBytes === printed.length - 4, `${echo}: the printer`);
    const link = await session.page.evaluate(async () => {
      const anchor = document.getElementById('printer-link');
      return { visible: !document.getElementById('printer').hidden, name: anchor.download,
               text: await (await fetch(anchor.href)).text() };
    });
    assert.deepEqual(link, { visible: true, name: 'quilby-printer.txt', text: printed }, echo);
    // A second entry: the file is the first text and the text that came
    // after it.
    await session.keys.type('1');
    await session.keys.press('Enter');
    await session.waitsAtPrompt(11);
    const both = printed + '1\r\n\r\n' + resultRow(' 1 HOURS,   0 MINUTES,   0 SECONDS') + '\r\n\r\n' + prompt;
    await session.waitUntil((d) => d.printerBytes === both.length - 8, `${echo}: the printer grown`);
    const grown = await session.page.evaluate(async () =>
      (await fetch(document.getElementById('printer-link').href)).text());
    assert.equal(grown, both, echo);
    // Pressed again, the echo stops.
    await session.keys.press(echo, ['Control']);
    await session.waitUntil((d) => d.bells === 2);
    await session.keys.type('2');
    await session.keys.press('Enter');
    const dump = await session.waitsAtPrompt(15);
    assert.equal(dump.printerBytes, both.length - 8);
    await session.close();
  }
});

test('held modifiers are let go when the page loses the keyboard', async () => {
  const session = await Session.open(browser, server);
  await session.waitsAtPrompt(3);
  await session.page.evaluate(() => {
    window.released = [];
    const send = Module.ccall;
    Module.ccall = (name, type, types, args) => {
      if (name === 'quilby_page_key' && args[4] === 0) window.released.push(args[0]);
      return send(name, type, types, args);
    };
  });
  await session.keys.modifier('Control', true, 2);
  await session.keys.modifier('Shift', true, 10);
  await session.page.evaluate(() => window.dispatchEvent(new Event('blur')));
  const released = await session.page.evaluate(() => window.released);
  assert.deepEqual(released.sort(), ['ControlLeft', 'ShiftLeft']);
  await session.close();
});
