// The page around landscape.wasm: the canvas, the keys, the buttons, the sound, the link in
// the address bar and the history of pictures, the saved pictures and the opened ones.
// `Module.page` is what the program's browser host calls.
'use strict';

var Module = (function () {
  const canvas = document.getElementById('canvas');
  const context = canvas.getContext('2d', { alpha: false });
  const screen = document.getElementById('screen');
  const statusLine = document.getElementById('status');
  const notice = document.getElementById('notice');
  const touchHint = document.getElementById('touch-hint');
  const buttons = {
    newLandscape: document.getElementById('new-landscape'),
    newColours: document.getElementById('new-colours'),
    link: document.getElementById('link'),
    save: document.getElementById('save'),
    open: document.getElementById('open'),
    fullScreen: document.getElementById('full-screen'),
    again: document.getElementById('again'),
  };
  const openFile = document.getElementById('open-file');
  const linkOut = document.getElementById('link-out');
  const pageTitle = document.title;
  // The program runs once its runtime is ready; it runs again from the address when the page
  // asks for it (going back or forward, opening a picture).
  let ready = false;
  let running = false;
  let restartWaiter = null;
  let runs = 0;
  let image = null;
  let wake = null;
  let wakeTimer = 0;
  let pictures = 0;
  let errorLines = [];

  // Wakes the program from its wait for input, outside the event handler that brought it.
  const channel = new MessageChannel();
  let channelWaiter = null;
  channel.port1.onmessage = () => {
    const resume = channelWaiter;
    channelWaiter = null;
    if (resume) resume();
  };
  function resumeSoon(resume) {
    channelWaiter = resume;
    channel.port2.postMessage(0);
  }
  function inputArrived() {
    if (!wake) return;
    const resume = wake;
    wake = null;
    clearTimeout(wakeTimer);
    resumeSoon(resume);
  }

  function setStatus(text) {
    statusLine.textContent = text;
  }
  // A notice stays until the page is left: the frames do not clear it.
  function setNotice(text) {
    notice.textContent = text;
    notice.hidden = text === '';
  }

  // The canvas at 4:3, as large as the screen area allows in whole-number steps of device
  // pixels (smaller without smoothing when not even 640 x 480 fits).
  function layout() {
    if (!Module._WebFitWidth) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.floor(screen.clientWidth * ratio);
    const height = Math.floor(screen.clientHeight * ratio);
    const fitWidth = Math.max(Module._WebFitWidth(width, height), 4);
    canvas.style.width = fitWidth / ratio + 'px';
    canvas.style.height = (fitWidth * 3) / 4 / ratio + 'px';
  }
  window.addEventListener('resize', layout);

  // On a touch screen a line under the canvas says what a tap does, since the title asks
  // for a key.
  touchHint.hidden = !(navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches);

  // Sound may start only after the user's first gesture; until then the tone is silent.
  let audio = null;
  const ToneVolume = 0.15;
  const ToneRampSeconds = 0.005;
  function unlockAudio() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    if (!audio) {
      const audioContext = new AudioContextClass();
      const oscillator = audioContext.createOscillator();
      const gain = audioContext.createGain();
      oscillator.type = 'square';
      gain.gain.value = 0;
      oscillator.connect(gain).connect(audioContext.destination);
      oscillator.start();
      audio = { context: audioContext, oscillator: oscillator, gain: gain };
    }
    if (audio.context.state === 'suspended') audio.context.resume().catch(() => {});
  }
  // Ramps the square wave's volume instead of switching it, so it starts and stops without
  // a click.
  function rampTone(volume, toneHz) {
    if (!audio || audio.context.state !== 'running') return;
    const now = audio.context.currentTime;
    const level = audio.gain.gain;
    level.cancelScheduledValues(now);
    level.setValueAtTime(level.value, now);
    if (toneHz) audio.oscillator.frequency.setValueAtTime(toneHz, now);
    level.linearRampToValueAtTime(volume, now + ToneRampSeconds);
  }

  // In full screen Esc leaves full screen, as the browser has it, and is no key for the
  // program. Some browsers leave full screen before the key's event comes: an Esc while the
  // page has not yet been told that full screen ended, or this soon after the browser (not
  // the page) ended it, is taken as the one that did.
  const FullScreenEscMs = 500;
  let fullScreenTold = false;
  let pageLeavesFullScreen = false;
  let browserLeftFullScreenMs = -Infinity;
  function leaveFullScreen() {
    pageLeavesFullScreen = true;
    document.exitFullscreen().catch(() => {
      pageLeavesFullScreen = false;
    });
  }
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      leaveFullScreen();
    } else if (screen.requestFullscreen) {
      screen.requestFullscreen().catch(() => {});
    }
  }
  document.addEventListener('fullscreenchange', () => {
    fullScreenTold = !!document.fullscreenElement;
    if (fullScreenTold) {
      document.body.dataset.fullScreenTold = '1';
    } else {
      delete document.body.dataset.fullScreenTold;
    }
    if (!fullScreenTold) {
      if (!pageLeavesFullScreen) {
        browserLeftFullScreenMs = performance.now();
        document.body.dataset.browserLeftFullScreenMs = browserLeftFullScreenMs.toFixed(1);
      }
      pageLeavesFullScreen = false;
    }
    layout();
  });
  function leavesFullScreen(event) {
    if (event.key !== 'Escape') return false;
    if (document.fullscreenElement) {
      leaveFullScreen();
      return true;
    }
    return fullScreenTold || performance.now() - browserLeftFullScreenMs < FullScreenEscMs;
  }

  function withStrings(texts, call) {
    const pointers = texts.map((text) => {
      const size = Module.lengthBytesUTF8(text) + 1;
      const pointer = Module._malloc(size);
      Module.stringToUTF8(text, pointer, size);
      return pointer;
    });
    try {
      return call(...pointers);
    } finally {
      pointers.forEach((pointer) => Module._free(pointer));
    }
  }

  function withBytes(arrays, call) {
    const pointers = arrays.map((bytes) => {
      const pointer = Module._malloc(Math.max(bytes.length, 1));
      Module.writeArrayToMemory(bytes, pointer);
      return pointer;
    });
    try {
      return call(...pointers);
    } finally {
      pointers.forEach((pointer) => Module._free(pointer));
    }
  }

  window.addEventListener('keydown', (event) => {
    unlockAudio();
    if (!running || event.isComposing || leavesFullScreen(event)) return;
    const flags =
      (event.shiftKey ? 1 : 0) |
      (event.ctrlKey ? 2 : 0) |
      (event.altKey ? 4 : 0) |
      (event.metaKey ? 8 : 0) |
      (event.getModifierState('AltGraph') ? 16 : 0) |
      (event.getModifierState('NumLock') ? 32 : 0);
    const action = withStrings([event.key, event.code], (key, code) =>
      Module._WebKeyDown(key, code, flags));
    if (action === 1) {
      event.preventDefault();
      document.body.dataset.keyMs = performance.now().toFixed(1);
      inputArrived();
    } else if (action === 2) {
      event.preventDefault();
      toggleFullScreen();
    }
  });

  function typeCharacter(character) {
    unlockAudio();
    if (!running) return;
    Module._WebTypeCharacter(character.charCodeAt(0));
    inputArrived();
  }
  // Buttons give their focus back, so that Space and Enter stay keys for the program.
  function onClick(button, action) {
    button.addEventListener('click', () => {
      button.blur();
      action();
    });
  }
  onClick(buttons.newLandscape, () => typeCharacter('n'));
  onClick(buttons.newColours, () => typeCharacter('c'));
  // A click or tap on the screen is a key: on the title it starts the pictures, on a picture
  // it draws a new landscape.
  canvas.addEventListener('click', () => typeCharacter('n'));
  onClick(buttons.fullScreen, toggleFullScreen);
  // Always this page's own address: a path of the form //host/... stays on this host.
  onClick(buttons.again, () => {
    location.href = location.origin + location.pathname;
  });

  // Why a picture beyond the bounds of a link has none; the program says what they are.
  let noLink = 'This picture has no link.';
  // The link of the picture on the screen, or '' when it has none.
  function pictureLink() {
    const query = Module.UTF8ToString(Module._WebLinkQuery());
    return query ? location.origin + location.pathname + query : '';
  }
  onClick(buttons.link, () => {
    const url = pictureLink();
    linkOut.hidden = false;
    if (!url) {
      linkOut.removeAttribute('href');
      linkOut.textContent = noLink;
      return;
    }
    linkOut.href = url;
    linkOut.textContent = url;
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(url).catch(() => {});
    }
  });
  onClick(buttons.save, () => Module._WebSavePicture());

  // The address bar follows the pictures, and the browser's history holds one entry for
  // each picture: a picture of the user's keys or the slideshow's steps gets an entry of its
  // own (pushState), the picture of the link the page was opened at takes that entry
  // (replaceState). Browsers refuse many changes of the address in a short time, so it
  // changes at most every AddressIntervalMs: a picture that comes sooner after the last
  // change takes the latest entry when that time is up, and so does each one after it
  // while they keep coming that fast (keys held down). A link's keys are replayed without
  // changing the address, which names the picture they go to.
  const AddressIntervalMs = 150;
  let addressQuery = null;
  let addressTimer = 0;
  let addressChangedMs = -Infinity;
  // The query of the history entry on the screen, and whether it names a picture (else it is
  // the address the page was opened at without one, which the first picture takes).
  let entryQuery = location.search;
  let entryHasPicture = false;
  function writeAddress(query, newEntry) {
    addressChangedMs = performance.now();
    // With the origin: a path of the form //name/... would otherwise name another host.
    const url = location.origin + location.pathname + query;
    try {
      if (newEntry) {
        history.pushState(null, '', url);
      } else {
        history.replaceState(null, '', url);
      }
    } catch (error) {
      // Refused all the same (a browser with a stricter limit): the latest picture's link
      // follows a second later.
      addressQuery = query;
      addressTimer = setTimeout(showPendingAddress, 1000);
      return;
    }
    entryQuery = query;
    document.body.dataset.address = query;
    document.body.dataset.addressMs = addressChangedMs.toFixed(1);
    document.body.dataset.historyLength = history.length;
  }
  function showPendingAddress() {
    addressTimer = 0;
    writeAddress(addressQuery, false);
  }
  function followPicture(query, newEntry) {
    addressQuery = query;
    if (addressTimer) return;
    const delayMs = addressChangedMs + AddressIntervalMs - performance.now();
    if (delayMs > 0) {
      addressTimer = setTimeout(showPendingAddress, delayMs);
    } else {
      writeAddress(query, newEntry && query !== entryQuery);
    }
  }
  function stopFollowing() {
    clearTimeout(addressTimer);
    addressTimer = 0;
  }

  // Another run from the address, which now names another picture: the program ends at its
  // next step and starts again, or starts again after its end.
  function runAgain() {
    stopFollowing();
    rampTone(0, 0);
    if (running) {
      Module._WebRestart();
      inputArrived();
    } else if (restartWaiter) {
      const resume = restartWaiter;
      restartWaiter = null;
      resumeSoon(resume);
    }
  }
  // Back and Forward go to the picture of that entry, made again from its link.
  window.addEventListener('popstate', () => {
    if (!ready || location.search === entryQuery) return;
    entryQuery = location.search;
    runAgain();
  });

  // A PNG file's text chunks, read as landscape --from reads them: the file's chunks are
  // walked up to IEND, each text chunk's CRC checked, the other chunks skipped unread.
  // `problem` says what is wrong when it is no whole PNG file.
  const PngSignature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const MaxPngTextBytes = 1 << 20;
  async function pngTexts(file) {
    const bytesAt = async (at, count) =>
      new Uint8Array(await file.slice(at, at + count).arrayBuffer());
    const head = await bytesAt(0, 8);
    if (head.length < 8 || PngSignature.some((byte, i) => head[i] !== byte)) {
      return { problem: 'not a PNG file', texts: [] };
    }
    const texts = [];
    const cut = { problem: 'the PNG file is cut short', texts: [] };
    for (let at = 8; ;) {
      const chunkHead = await bytesAt(at, 8);
      if (chunkHead.length < 8) return cut;
      const length = new DataView(chunkHead.buffer).getUint32(0);
      if (length > 0x7fffffff) return { problem: "the PNG file is damaged (a chunk's length)", texts: [] };
      const type = String.fromCharCode(...chunkHead.subarray(4, 8));
      if (type === 'IEND') return { problem: '', texts: texts };
      if (type === 'tEXt') {
        if (length > MaxPngTextBytes) return { problem: 'a text chunk of the PNG file is too long', texts: [] };
        const body = await bytesAt(at + 8, length + 4);
        if (body.length < length + 4) return cut;
        const data = body.subarray(0, length);
        if (crc32([chunkHead.subarray(4, 8), data]) !== new DataView(body.buffer).getUint32(length)) {
          return { problem: "the PNG file is damaged (a text chunk's CRC)", texts: [] };
        }
        const zero = data.indexOf(0);
        if (zero < 1 || zero > 79) {
          return { problem: "the PNG file is damaged (a text chunk's keyword)", texts: [] };
        }
        texts.push([data.subarray(0, zero), data.subarray(zero + 1)]);
      }
      at += 12 + length;
    }
  }
  // Goes to the picture of a PNG file that landscape-render, the window or this page saved:
  // a new history entry with its link. A file that names none is reported in the notice.
  async function openPicture(file) {
    if (!ready || !file) return;
    let read;
    try {
      read = await pngTexts(file);
    } catch (error) {
      read = { problem: 'it cannot be read (' + error.message + ')', texts: [] };
    }
    for (const [keyword, text] of read.texts) {
      withBytes([keyword, text], (keywordAt, textAt) =>
        Module._WebPictureText(keywordAt, keyword.length, textAt, text.length));
    }
    const answer = withStrings([file.name, read.problem], (name, problem) =>
      Module.UTF8ToString(Module._WebPictureQuery(name, problem)));
    if (!answer.startsWith('?')) {
      setNotice('This picture was not opened: ' + answer + '.');
      return;
    }
    stopFollowing();
    writeAddress(answer, true);
    runAgain();
  }
  onClick(buttons.open, () => openFile.click());
  openFile.addEventListener('change', () => {
    const file = openFile.files[0];
    openFile.value = '';
    openPicture(file);
  });
  // A file dropped anywhere on the page is opened, and not shown by the browser instead.
  window.addEventListener('dragover', (event) => {
    if (!event.dataTransfer || !event.dataTransfer.types.includes('Files')) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  window.addEventListener('drop', (event) => {
    if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    openPicture(event.dataTransfer.files[0]);
  });

  // An 8-bit indexed PNG file as landscape-render writes it: the same chunks in the same
  // order, every row with the Up filter; only the compressed image data differ, since the
  // browser's deflate is not landscape-render's.
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  // The CRC of the byte arrays one after the other.
  function crc32(parts) {
    let c = 0xffffffff;
    for (const bytes of parts) {
      for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    }
    return (c ^ 0xffffffff) >>> 0;
  }
  function chunk(type, data) {
    const bytes = new Uint8Array(12 + data.length);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) bytes[4 + i] = type.charCodeAt(i);
    bytes.set(data, 8);
    view.setUint32(8 + data.length, crc32([bytes.subarray(4, 8 + data.length)]));
    return bytes;
  }
  function latin1(text) {
    return Uint8Array.from(text, (character) => character.charCodeAt(0));
  }
  function upFilteredRows(indices) {
    const filtered = new Uint8Array(641 * 480);
    for (let y = 0; y < 480; ++y) {
      const out = y * 641;
      filtered[out] = 2;
      for (let x = 0; x < 640; ++x) {
        const above = y > 0 ? indices[(y - 1) * 640 + x] : 0;
        filtered[out + 1 + x] = (indices[y * 640 + x] - above) & 0xff;
      }
    }
    return filtered;
  }
  async function encodePng(indices, palette, texts) {
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, 640);
    view.setUint32(4, 480);
    header.set([8, 3, 0, 0, 0], 8);
    const stream = new Blob([upFilteredRows(indices)]).stream()
      .pipeThrough(new CompressionStream('deflate'));
    const compressed = new Uint8Array(await new Response(stream).arrayBuffer());
    return new Blob([
      Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a),
      chunk('IHDR', header),
      chunk('PLTE', palette),
      ...texts.map(([keyword, text]) => chunk('tEXt', latin1(keyword + '\0' + text))),
      chunk('IDAT', compressed),
      chunk('IEND', new Uint8Array(0)),
    ], { type: 'image/png' });
  }
  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  const page = {
    show(heap, pixels, graphics) {
      if (!image || image.pointer !== pixels || image.heap !== heap.buffer) {
        const bytes = new Uint8ClampedArray(heap.buffer, pixels, 640 * 480 * 4);
        image = { pointer: pixels, heap: heap.buffer, data: new ImageData(bytes, 640, 480) };
      }
      context.putImageData(image.data, 0, 0);
      if (document.body.dataset.state === 'loading') {
        document.body.dataset.titleMs = Math.round(performance.now());
        setStatus('');
      }
      document.body.dataset.state = graphics ? 'drawing' : 'title';
    },
    // A new run of the program starts; the address it runs names a picture or not.
    started(linkHasPicture) {
      running = true;
      runs += 1;
      pictures = 0;
      errorLines = [];
      entryHasPicture = linkHasPicture !== 0;
      entryQuery = location.search;
      setNotice('');
      if (document.body.dataset.state !== 'loading') setStatus('');
      document.title = pageTitle;
      for (const button of Object.values(buttons)) button.disabled = false;
      buttons.again.hidden = true;
      linkOut.hidden = true;
      document.body.dataset.runs = runs;
      document.body.dataset.pictures = pictures;
    },
    // One picture more is on the screen and the program reads a key. `link` is its link ('' when
    // it has none), `address` the page's address for it, `name` its name; `kind` is 0 while a
    // link's keys are replayed, 1 for the picture of the link, 2 for one of the user's keys or
    // the slideshow's steps.
    presented(link, address, name, kind) {
      if (kind !== 0) {
        followPicture(address, kind === 2 && entryHasPicture);
        entryHasPicture = true;
      }
      if (!link) setNotice(noLink);
      document.title = 'landscape: ' + name;
      pictures += 1;
      document.body.dataset.shownMs = performance.now().toFixed(1);
      document.body.dataset.pictures = pictures;
    },
    yieldNow(resume) {
      resumeSoon(resume);
    },
    waitForInput(longestMs, resume) {
      document.body.dataset.state = 'waiting';
      wake = resume;
      wakeTimer = setTimeout(inputArrived, longestMs);
    },
    toneOn(toneHz) {
      rampTone(ToneVolume, toneHz);
    },
    toneOff() {
      rampTone(0, 0);
    },
    linkBounds(text) {
      noLink = 'This picture has no link: ' + text + '.';
    },
    badLink(problem) {
      setNotice('This link was not used: ' + problem + '. The pictures start from the clock instead.');
    },
    // The picture's indices, its 256 RGB colours and its text chunks ("keyword<Tab>text"
    // lines, none on the title) as a PNG file for the user to keep.
    savePicture(indices, palette, textLines) {
      if (!textLines) {
        setStatus('Save picture saves pictures, not the title: nothing saved.');
        return;
      }
      const texts = textLines.split('\n').filter((line) => line !== '').map((line) => line.split('\t'));
      const field = Object.fromEntries(texts);
      encodePng(indices, palette, texts).then(
        (blob) => download(blob, `landscape-${field.Seed}-${field.Picture}.png`),
        (error) => setStatus('The picture could not be saved: ' + error.message));
    },
    // After its end the program waits for the page to run it again.
    waitForRestart(resume) {
      restartWaiter = resume;
    },
    ended(exitCode) {
      running = false;
      rampTone(0, 0);
      for (const button of [buttons.newLandscape, buttons.newColours]) button.disabled = true;
      const errors = errorLines.length ? '\n' + errorLines.join('\n') : '';
      setStatus(
        exitCode === 0
          ? 'The program has ended.'
          : 'The program has ended with exit code ' + exitCode + '.' + errors);
      buttons.again.hidden = false;
      document.body.dataset.state = 'ended';
    },
  };

  return {
    page: page,
    canvas: canvas,
    print(text) {
      errorLines.push(text);
    },
    printErr(text) {
      errorLines.push(text);
    },
    onRuntimeInitialized() {
      ready = true;
      layout();
    },
  };
})();
