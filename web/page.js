// The page around landscape.wasm: the canvas, the keys, the buttons, the sound, the link in
// the address bar and the saved pictures. `Module.page` is what the program's browser host
// calls.
'use strict';

var Module = (function () {
  const canvas = document.getElementById('canvas');
  const context = canvas.getContext('2d', { alpha: false });
  const screen = document.getElementById('screen');
  const statusLine = document.getElementById('status');
  const notice = document.getElementById('notice');
  const buttons = {
    newLandscape: document.getElementById('new-landscape'),
    newColours: document.getElementById('new-colours'),
    link: document.getElementById('link'),
    save: document.getElementById('save'),
    fullScreen: document.getElementById('full-screen'),
    again: document.getElementById('again'),
  };
  const linkOut = document.getElementById('link-out');
  let running = false;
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
  document.addEventListener('fullscreenchange', layout);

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

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (screen.requestFullscreen) {
      screen.requestFullscreen().catch(() => {});
    }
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

  window.addEventListener('keydown', (event) => {
    unlockAudio();
    if (!running || event.isComposing) return;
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

  // The address bar follows the pictures. Browsers refuse many changes of it in a short
  // time, so it changes at most every AddressIntervalMs, to the latest picture's link.
  const AddressIntervalMs = 150;
  let addressQuery = null;
  let addressTimer = 0;
  let addressChangedMs = -Infinity;
  function showAddress() {
    addressTimer = 0;
    addressChangedMs = performance.now();
    // With the origin: a path of the form //name/... would otherwise name another host.
    history.replaceState(null, '', location.origin + location.pathname + addressQuery);
    document.body.dataset.address = addressQuery;
  }
  function followPicture(query) {
    addressQuery = query;
    if (addressTimer) return;
    const delayMs = Math.max(0, addressChangedMs + AddressIntervalMs - performance.now());
    addressTimer = setTimeout(showAddress, delayMs);
  }

  // An 8-bit indexed PNG file as landscape-render writes it: the same chunks in the same
  // order, every row with the Up filter; only the compressed image data differ, since the
  // browser's deflate is not landscape-render's.
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function chunk(type, data) {
    const bytes = new Uint8Array(12 + data.length);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) bytes[4 + i] = type.charCodeAt(i);
    bytes.set(data, 8);
    view.setUint32(8 + data.length, crc32(bytes.subarray(4, 8 + data.length)));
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
    // One picture more is on the screen and the program reads a key; `query` is its link
    // ('' when it has none).
    presented(graphics, query) {
      if (!graphics) return;
      followPicture(query);
      if (!query) setNotice(noLink);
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
      running = true;
      for (const button of Object.values(buttons)) button.disabled = false;
      layout();
    },
  };
})();
