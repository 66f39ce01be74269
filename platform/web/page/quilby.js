// The page of quilby-web: the program's keys, its screen on the canvas and
// as text, its bell, its printer and its end. The program itself runs in
// quilby-web.js and its worker; this script calls its page functions
// (platform/web/page_bridge.cpp) on the browser's thread. The build writes
// it into the page's one script, quilby-page.js, after the program's
// WebAssembly and before the generated script.
(function () {
  // Strict within the function: the script is not the first in its file.
  'use strict';
  const params = new URLSearchParams(location.search);
  const testing = params.has('test');
  // The page's settings, as environment entries of the program.
  const environment = [];
  if (params.has('NO87')) environment.push('NO87=' + params.get('NO87'));

  const canvas = document.getElementById('screen');
  // An opaque canvas starts black, a blank screen as the program's screen
  // starts: only what differs from it is drawn.
  const context = canvas.getContext('2d', { alpha: false });
  const screenText = document.getElementById('screen-text');
  const rowElements = [];
  for (let row = 0; row < 25; ++row) {
    const element = document.createElement('div');
    screenText.appendChild(element);
    rowElements.push(element);
  }

  const cellWidth = 640;
  const cellHeight = 400;
  // The screen scaled by the largest whole number of device pixels that
  // fits the page, with room below it for the lines under the screen.
  function place() {
    const ratio = window.devicePixelRatio || 1;
    const width = document.documentElement.clientWidth - 16;
    const height = window.innerHeight - 96;
    const scale = Math.max(1, Math.floor(Math.min(width * ratio / cellWidth, height * ratio / cellHeight)));
    canvas.style.width = (cellWidth * scale / ratio) + 'px';
    canvas.style.height = (cellHeight * scale / ratio) + 'px';
  }
  // At the first frame, before it is drawn: a layout now would hold up the
  // program's start.
  requestAnimationFrame(place);
  window.addEventListener('resize', place);

  // ---- the keys
  let running = false;
  let ended = false;
  let audio = null;
  const heldModifiers = new Map();  // code -> key, of the modifiers held down
  const modifierCodes = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight',
                                 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight']);

  function modifierBits(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (event.metaKey ? 8 : 0) | (event.getModifierState && event.getModifierState('AltGraph') ? 16 : 0);
  }

  function sendKey(code, key, location, modifiers, pressed) {
    return Module.ccall('quilby_page_key', 'number',
                        ['string', 'string', 'number', 'number', 'number'],
                        [code, key, location, modifiers, pressed ? 1 : 0]) !== 0;
  }

  function onKey(event, pressed) {
    if (!running || ended) return;
    // The links and buttons under the screen keep their own keys.
    const target = event.target;
    if (target && (target.tagName === 'A' || target.tagName === 'BUTTON')) return;
    if (pressed && audio === null) startAudio();
    if (!sendKey(event.code, event.key, event.location, modifierBits(event), pressed)) return;
    event.preventDefault();
    event.stopPropagation();
    if (modifierCodes.has(event.code)) {
      if (pressed) heldModifiers.set(event.code, event.key); else heldModifiers.delete(event.code);
    }
  }
  window.addEventListener('keydown', (event) => onKey(event, true), true);
  window.addEventListener('keyup', (event) => onKey(event, false), true);
  // The releases of a page that lost the keyboard never come: the modifiers
  // held then are let go.
  window.addEventListener('blur', () => {
    if (!running) return;
    for (const [code, key] of heldModifiers) sendKey(code, key, code.endsWith('Right') ? 2 : 1, 0, false);
    heldModifiers.clear();
  });

  // ---- the bell: a short tone, or a flash of the screen without sound
  let tones = 0;
  let flashes = 0;
  function startAudio() {
    try {
      audio = new AudioContext();
      if (audio.state === 'suspended') audio.resume();
    } catch (error) {
      audio = false;
    }
  }
  function ring() {
    if (audio && audio.state === 'running') {
      const tone = audio.createOscillator();
      const level = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      level.gain.value = 0.08;
      tone.connect(level).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.15);
      ++tones;
    } else {
      canvas.classList.add('flash');
      setTimeout(() => canvas.classList.remove('flash'), 120);
      ++flashes;
    }
  }

  // ---- the printer, as a text to save
  // The file grows by the text of the bytes that came since the last frame:
  // a blob made of the one before and the new text, which the browser does
  // not copy again.
  let printerBytes = 0;
  let printerUrl = null;
  let printerFile = new Blob([], {type: 'text/plain;charset=utf-8'});
  function updatePrinter(bytes) {
    printerBytes = bytes;
    const text = Module.UTF8ToString(Module._quilby_page_printer_text());
    printerFile = new Blob([printerFile, text], {type: 'text/plain;charset=utf-8'});
    if (printerUrl) URL.revokeObjectURL(printerUrl);
    printerUrl = URL.createObjectURL(printerFile);
    document.getElementById('printer-link').href = printerUrl;
    document.getElementById('printer-size').textContent = bytes === 1 ? '1 byte' : bytes + ' bytes';
    document.getElementById('printer').hidden = false;
  }

  // ---- the end
  let exitStatus = -1;
  function showEnd(status) {
    ended = true;
    exitStatus = status;
    document.getElementById('exit-line').textContent = 'quilby ended with exit status ' + status + '.';
    document.getElementById('ended').hidden = false;
    document.getElementById('again').focus();
  }
  document.getElementById('again').addEventListener('click', () => location.reload());
  // The screen's text to the clipboard: the rows as the live region holds
  // them, the blank rows at the end left out.
  document.getElementById('copy').addEventListener('click', async () => {
    const rows = rowElements.map((element) => element.textContent);
    while (rows.length > 0 && rows[rows.length - 1] === '') rows.pop();
    try {
      await navigator.clipboard.writeText(rows.join('\n') + '\n');
    } finally {
      canvas.focus();
    }
  });
  // Saving the printer's text leaves the keys with the program.
  document.getElementById('printer-link').addEventListener('click', () => setTimeout(() => canvas.focus()));
  canvas.addEventListener('mousedown', () => canvas.focus());

  // ---- one animation frame: what changed, drawn once
  const history = [];  // tests only: the rows of every screen drawn
  let frames = 0;
  // When the canvas first showed the program's screen (a blank canvas
  // before it is no first frame); and that screen's rows.
  let firstDrawn = null;
  let firstRows = null;
  let programWaits = 'nothing';
  let bells = 0;
  let programStarted = false;
  function frame(now) {
    const words = Module.HEAP32;
    const report = Module._quilby_page_frame(now) >> 2;
    const width = words[report + 2];
    const height = words[report + 3];
    if (width > 0) {
      const rgba = words[report + 4];
      const image = context.createImageData(width, height);
      image.data.set(Module.HEAPU8.subarray(rgba, rgba + width * height * 4));
      context.putImageData(image, words[report], words[report + 1]);
    }
    const changedRows = words[report + 5];
    if (changedRows !== 0) {
      for (let row = 0; row < 25; ++row) {
        if ((changedRows & (1 << row)) !== 0) {
          rowElements[row].textContent = Module.UTF8ToString(Module._quilby_page_row_text(row + 1));
        }
      }
      if (testing) history.push(rowElements.map((element) => element.textContent));
    }
    for (let bell = words[report + 6]; bell > 0; --bell, ++bells) ring();
    frames = words[report + 10];
    if (firstDrawn === null && width > 0 && words[report + 12] !== 0) {
      firstDrawn = performance.now();
      firstRows = rowElements.map((element) => element.textContent);
    }
    programWaits = ['nothing', 'key', 'control event'][words[report + 11]];
    if (words[report + 8] !== printerBytes) updatePrinter(words[report + 8]);
    if (!ended && words[report + 7] >= 0) showEnd(words[report + 7]);
    requestAnimationFrame(frame);
    // The program's thread starts once the first screen is drawn, in a task
    // of its own: starting it takes the browser's thread a while.
    if (!programStarted) {
      programStarted = true;
      setTimeout(() => Module.callMain([]));
    }
  }

  // The program's first screen, drawn at the next frame: its start run
  // here as far as that screen, whose stack comes back unwound, before the
  // program's own thread is there.
  function runToFirstScreen() {
    const stack = Module.stackSave();
    try {
      Module._quilby_page_first_screen();
    } catch (unwound) {
      if (unwound !== 'unwind') throw unwound;
    } finally {
      Module.stackRestore(stack);
    }
  }

  // The program's WebAssembly from the start of the page's script, in base
  // 64; browsers without Uint8Array.fromBase64 decode it through atob.
  function programBytes(base64) {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(base64);
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let at = 0; at < text.length; ++at) bytes[at] = text.charCodeAt(at);
    return bytes;
  }

  window.Module = {
    // The program compiled and instantiated at once, while the scripts run:
    // the first screen then waits for no further task, and is drawn in the
    // page's first frame. The module goes to the program's thread with the
    // memory.
    instantiateWasm(imports, receiveInstance) {
      const module = new WebAssembly.Module(programBytes(window.quilbyProgramBase64));
      delete window.quilbyProgramBase64;
      const instance = new WebAssembly.Instance(module, imports);
      receiveInstance(instance, module);
      return instance.exports;
    },
    print: () => {},
    printErr: (text) => console.warn(text),
    // The program's thread is started after the first frame (frame()).
    noInitialRun: true,
    // Its worker runs the generated script alone, from its own file: the
    // page's script, which holds it too, is the page's only.
    mainScriptUrlOrBlob: 'quilby-web.js',
    onRuntimeInitialized: () => {
      window.initializedAt = performance.now();
      for (const entry of environment) Module.ccall('quilby_page_setting', null, ['string'], [entry]);
      runToFirstScreen();
      running = true;
      document.getElementById('loading').remove();
      canvas.focus();
      requestAnimationFrame(frame);
    },
  };

  // For the tests (?test): the grid as drawn, cell by cell.
  if (testing) {
    window.quilbyTest = {
      dump() {
        const cells = Module._quilby_page_cells();
        return {
          cells: Array.from(Module.HEAPU8.subarray(cells, cells + 4000)),
          cursor: {row: Module._quilby_page_cursor(0), column: Module._quilby_page_cursor(1),
                   shape: ['hidden', 'underline', 'block'][Module._quilby_page_cursor(2)]},
          rows: rowElements.map((element) => element.textContent),
          frames, bells, tones, flashes, exitStatus, printerBytes, running, programWaits,
        };
      },
      history: () => history,
      frames: () => frames,
      firstDrawn: () => firstDrawn,
      firstRows: () => firstRows,
      glyphs() {
        const glyphs = Module._quilby_page_glyphs();
        return Array.from(Module.HEAPU8.subarray(glyphs, glyphs + 4096));
      },
      printerText: () => printerFile.text(),
    };
  }
})();
