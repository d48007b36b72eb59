// The page around landscape.wasm: the canvas, the keys, the buttons, the sound and the
// link. `Module.page` is what the program's browser host calls.
'use strict';

var Module = (function () {
  const canvas = document.getElementById('canvas');
  const context = canvas.getContext('2d', { alpha: false });
  const screen = document.getElementById('screen');
  const statusLine = document.getElementById('status');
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
  onClick(buttons.fullScreen, toggleFullScreen);
  onClick(buttons.again, () => {
    location.href = location.pathname;
  });

  function pictureLink() {
    const query = Module.UTF8ToString(Module._WebLinkQuery());
    return location.origin + location.pathname + query;
  }
  onClick(buttons.link, () => {
    const url = pictureLink();
    linkOut.href = url;
    linkOut.textContent = url;
    linkOut.hidden = false;
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(url).catch(() => {});
    }
  });
  onClick(buttons.save, () => {
    const seed = new URL(pictureLink()).searchParams.get('seed');
    canvas.toBlob((blob) => {
      if (!blob) return;
      const download = document.createElement('a');
      download.href = URL.createObjectURL(blob);
      download.download = 'landscape-' + seed + '-' + pictures + '.png';
      download.click();
      setTimeout(() => URL.revokeObjectURL(download.href), 10000);
    }, 'image/png');
  });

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
    // One picture more is on the screen and the program reads a key.
    presented(graphics) {
      if (!graphics) return;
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
    status: setStatus,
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
