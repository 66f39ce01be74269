// The harness of the browser tests: the page served as `make serve-web`
// serves it, Debian's Chromium driven through playwright-core (it
// downloads no browser), and keys sent as a keyboard sends them: raw
// DevTools key events with their native key codes. The page is opened with
// ?test, which gives the test-only dump of the grid as drawn.
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import os from 'node:os';
import fs from 'node:fs';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = process.env.QUILBY_WEB_SITE || path.join(root, 'build/web/site');

export const prompt = 'Enter hours as decimal: ';
export const title = 'CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL';
export const resultRow = (text) => ' '.repeat(28) + text;

// A state is waited for, never a time; the limit only bounds a failure.
const limit = 60_000;

// ---- the server
export async function serve() {
  const server = spawn('python3', [path.join(root, 'tools/serve-web'), site, '0'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = await once(createInterface({ input: server.stdout }), 'line');
  return { url: line.trim(), stop: () => server.kill() };
}

// ---- the browsers
export function findOnPath(names) {
  for (const name of names) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch { /* not this one */ }
  }
  return null;
}

export function chromiumFlags(profile) {
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 `--user-data-dir=${profile}`];
  // The sandbox cannot run as root.
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  return flags;
}

export function freshProfile(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `quilby-web-${name}-`));
}

export async function launchChromium() {
  const { chromium } = await import('playwright-core');
  const executablePath = findOnPath(['chromium', 'chromium-browser']);
  if (!executablePath) throw new Error('Chromium is missing (Debian package chromium)');
  const profile = freshProfile('chromium');
  // The profile is the persistent context's own folder.
  const flags = chromiumFlags(profile).filter((flag) => !flag.startsWith('--user-data-dir'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true, args: flags, viewport: { width: 1300, height: 900 },
  });
  return {
    newPage: () => context.newPage(),
    keyboard: async (page) => new Keyboard(await context.newCDPSession(page)),
    close: async () => { await context.close(); fs.rmSync(profile, { recursive: true, force: true }); },
  };
}

// Firefox ESR through puppeteer-core over WebDriver BiDi: its keys are the
// protocol's key actions, which Firefox turns into native key events.
export async function launchFirefox() {
  const { default: puppeteer } = await import('puppeteer-core');
  const executablePath = findOnPath(['firefox-esr', 'firefox']);
  if (!executablePath) throw new Error('Firefox is missing (Debian package firefox-esr)');
  const profile = freshProfile('firefox');
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath, headless: true, userDataDir: profile,
    defaultViewport: { width: 1300, height: 900 },
  });
  return {
    newPage: () => browser.newPage(),
    keyboard: async (page) => new BidiKeyboard(page.keyboard),
    close: async () => { await browser.close(); fs.rmSync(profile, { recursive: true, force: true }); },
  };
}

// ---- the keys: what a US keyboard sends for each, as DevTools key events
// (key, code, the Windows virtual key code and the native one, location,
// and the text the key types).
const named = {
  Enter: [13, '\r'], Backspace: [8], Tab: [9, '\t'], Escape: [27], Insert: [45], Delete: [46],
  Home: [36], End: [35], PageUp: [33], PageDown: [34], ArrowLeft: [37], ArrowUp: [38],
  ArrowRight: [39], ArrowDown: [40], Pause: [19], ScrollLock: [145], NumLock: [144],
  PrintScreen: [44], CapsLock: [20],
  F1: [112], F2: [113], F3: [114], F4: [115], F5: [116], F6: [117], F7: [118], F8: [119],
  F9: [120], F10: [121], F11: [122], F12: [123],
};
const modifiers = {
  Shift: { code: 'ShiftLeft', keyCode: 16, bit: 8 },
  Control: { code: 'ControlLeft', keyCode: 17, bit: 2 },
  Alt: { code: 'AltLeft', keyCode: 18, bit: 1 },
};
const punctuation = {
  '.': ['Period', 190], ',': ['Comma', 188], '-': ['Minus', 189], '=': ['Equal', 187],
  ' ': ['Space', 32], '/': ['Slash', 191], ';': ['Semicolon', 186], "'": ['Quote', 222],
  '[': ['BracketLeft', 219], ']': ['BracketRight', 221], '\\': ['Backslash', 220], '`': ['Backquote', 192],
};
const shifted = { '!': '1', '@': '2', '#': '3', '$': '4', '%': '5', '^': '6', '&': '7', '*': '8',
                  '(': '9', ')': '0', '_': '-', '+': '=', ':': ';', '"': "'", '<': ',', '>': '.',
                  '?': '/', '{': '[', '}': ']', '|': '\\', '~': '`' };

// The event fields of a key: a name ("Home", "F1", "Numpad7"), a character,
// or { key, code } of a layout's own key.
export function keyOf(name) {
  if (typeof name === 'object') return { location: 0, keyCode: 0, ...name };
  if (modifiers[name]) {
    const m = modifiers[name];
    return { key: name, code: m.code, keyCode: m.keyCode, location: 1 };
  }
  if (named[name]) {
    const [keyCode, text] = named[name];
    return { key: name, code: name, keyCode, location: 0, text };
  }
  const pad = /^Numpad(\d|Multiply|Add|Subtract|Decimal|Divide|Enter)$/.exec(name);
  if (pad) {
    const what = pad[1];
    const table = { Multiply: ['*', 106], Add: ['+', 107], Subtract: ['-', 109], Decimal: ['.', 110],
                    Divide: ['/', 111], Enter: ['Enter', 13] };
    const [key, keyCode] = table[what] || [what, 96 + Number(what)];
    return { key, code: name, keyCode, location: 3, text: key === 'Enter' ? '\r' : key };
  }
  if (name.length === 1 || [...name].length === 1) {
    const c = name;
    const base = shifted[c] || c.toLowerCase();
    let code;
    let keyCode;
    if (/^[a-z]$/.test(base)) { code = 'Key' + base.toUpperCase(); keyCode = base.toUpperCase().charCodeAt(0); }
    else if (/^\d$/.test(base)) { code = 'Digit' + base; keyCode = base.charCodeAt(0); }
    else if (punctuation[base]) [code, keyCode] = punctuation[base];
    else { code = ''; keyCode = 0; }  // a character of another layout
    const shift = shifted[c] !== undefined || /^[A-Z]$/.test(c);
    return { key: c, code, keyCode, location: 0, text: c, shift };
  }
  throw new Error(`no such key: ${name}`);
}

export class Keyboard {
  constructor(cdp) { this.cdp = cdp; }

  async send(type, fields, modifierBits) {
    const event = {
      type, modifiers: modifierBits, key: fields.key, code: fields.code,
      windowsVirtualKeyCode: fields.keyCode, nativeVirtualKeyCode: fields.keyCode,
      location: fields.location === 3 ? 0 : fields.location, isKeypad: fields.location === 3,
    };
    if (type === 'keyDown') { event.text = fields.text; event.unmodifiedText = fields.text; }
    await this.cdp.send('Input.dispatchKeyEvent', event);
  }

  // One modifier key down or up by itself.
  async modifier(name, down, bits) {
    const m = modifiers[name];
    await this.send(down ? 'rawKeyDown' : 'keyUp',
                    { key: name, code: m.code, keyCode: m.keyCode, location: 1 }, bits);
  }

  async down(name, held = []) {
    const fields = keyOf(name);
    const bits = this.bits(held, fields);
    const types = fields.text && !held.includes('Control') && !held.includes('Alt') ? 'keyDown' : 'rawKeyDown';
    await this.send(types, fields, bits);
  }

  async up(name, held = []) {
    const fields = keyOf(name);
    await this.send('keyUp', fields, this.bits(held, fields));
  }

  bits(held, fields) {
    let bits = 0;
    for (const name of held) bits |= modifiers[name].bit;
    if (fields.shift) bits |= modifiers.Shift.bit;
    return bits;
  }

  // A key pressed and released, with the modifiers `held` pressed before it
  // and released after it, as a person types it.
  async press(name, held = []) {
    let bits = 0;
    for (const m of held) { bits |= modifiers[m].bit; await this.modifier(m, true, bits); }
    const fields = keyOf(name);
    if (fields.shift && !held.includes('Shift')) {
      await this.modifier('Shift', true, bits | 8);
      await this.down(name, held);
      await this.up(name, held);
      await this.modifier('Shift', false, bits);
    } else {
      await this.down(name, held);
      await this.up(name, held);
    }
    for (const m of [...held].reverse()) { bits &= ~modifiers[m].bit; await this.modifier(m, false, bits); }
  }

  async type(text) {
    for (const c of text) await this.press(c);
  }
}

// The same strokes through puppeteer's keyboard, whose key names are the
// event's `code` (or the character).
export class BidiKeyboard {
  constructor(keyboard) { this.keyboard = keyboard; }
  name(key) { return typeof key === 'object' ? key.code : key; }
  down(key) { return this.keyboard.down(this.name(key)); }
  up(key) { return this.keyboard.up(this.name(key)); }
  async press(key, held = []) {
    for (const m of held) await this.keyboard.down(m);
    await this.keyboard.press(this.name(key));
    for (const m of [...held].reverse()) await this.keyboard.up(m);
  }
  async type(text) { for (const c of text) await this.press(c); }
}

// ---- the page
export class Session {
  // `beforeScripts`, a function, runs in the page before its own scripts.
  static async open(browser, server, query = '', beforeScripts = null) {
    const page = await browser.newPage();
    if (beforeScripts) await page.addInitScript(beforeScripts);
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${server.url}?test${query}`);
    const session = new Session(page, await browser.keyboard(page), errors);
    await session.waitUntil((d) => d.running && d.frames > 0);
    return session;
  }

  constructor(page, keyboard, errors) {
    this.page = page;
    this.keys = keyboard;
    this.errors = errors;
  }

  dump() { return this.page.evaluate(() => window.quilbyTest.dump()); }

  // Waits until `predicate(dump)` holds; `predicate` runs in the test, on
  // dumps taken at each animation frame.
  async waitUntil(predicate, what = 'the screen') {
    const deadline = Date.now() + limit;
    let last = null;
    for (;;) {
      // A page whose program never started has no grid to dump: no dump.
      last = await this.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
        try { resolve(window.quilbyTest ? window.quilbyTest.dump() : null); } catch { resolve(null); }
      })));
      if (last && predicate(last)) return last;
      if (Date.now() > deadline) {
        throw new Error(`gave up waiting for ${what}; the screen:\n${last ? screenText(last) : '(none)'}` +
                        (this.errors.length > 0 ? `\nthe page's errors: ${this.errors.join('; ')}` : ''));
      }
    }
  }

  waitForRow(row, text) {
    return this.waitUntil((d) => rowOf(d, row) === text, `row ${row} to read "${text}"`);
  }

  // The prompt on `row` with the cursor after it, the editor waiting.
  waitsAtPrompt(row) {
    return this.waitUntil((d) => rowOf(d, row) === prompt.trimEnd() && d.cursor.row === row &&
                          d.cursor.column === 25 && d.cursor.shape !== 'hidden' && d.programWaits === 'key',
                          `the prompt on row ${row}`);
  }

  async close() { await this.page.close(); }
}

// ---- the dump
export const cellOf = (dump, row, column) => {
  const at = ((row - 1) * 80 + (column - 1)) * 2;
  return { character: dump.cells[at], attribute: dump.cells[at + 1] };
};

// A row's characters (ASCII), its trailing blanks left out.
export function rowOf(dump, row) {
  let text = '';
  for (let column = 1; column <= 80; ++column) text += String.fromCharCode(cellOf(dump, row, column).character);
  return text.trimEnd();
}

export function screenText(dump) {
  const rows = [];
  for (let row = 1; row <= 25; ++row) rows.push(`${String(row).padStart(2)}|${rowOf(dump, row)}`);
  return rows.join('\n') + `\ncursor ${dump.cursor.row},${dump.cursor.column} ${dump.cursor.shape}; ` +
         `waits for ${dump.programWaits}; exit ${dump.exitStatus}`;
}

// Every cell of the screen against `rows` (row number to its text): the
// character, blank to the end of the row, and the attribute 7, light grey
// on black. Returns the differences, none when the screen is that.
export function differences(dump, rows) {
  const found = [];
  for (let row = 1; row <= 25; ++row) {
    const want = (rows[row] || '').padEnd(80, ' ');
    for (let column = 1; column <= 80; ++column) {
      const cell = cellOf(dump, row, column);
      const character = want.charCodeAt(column - 1);
      if (cell.character !== character || cell.attribute !== 7) {
        found.push(`row ${row} column ${column}: ${cell.character}/${cell.attribute}, not ${character}/7`);
      }
    }
  }
  return found;
}
