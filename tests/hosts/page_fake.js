// What the page's script (web/page.js) gives the page's host, faked for the host conformance
// suite under node: nothing is sounded; a showing on the canvas is counted; a wait for input
// ends at its longest, or with the next input the rig queued once that input is due (a
// character code it types first, or -1 for a wake-up without a key), outside the call that
// began the wait, as the page's events come. It counts the times the host suspended the
// program's stack, whatever the call that did.
Module.preRun = [() => {
  const handleSleep = Asyncify.handleSleep;
  Asyncify.handleSleep = (startAsync) => {
    Module.page.suspensions += 1;
    return handleSleep(startAsync);
  };
}];
Module.page = (function () {
  const inputs = [];
  return {
    suspensions: 0,
    shows: 0,
    show() {
      this.shows += 1;
    },
    presented() {},
    yieldNow(resume) {
      setImmediate(resume);
    },
    waitForInput(longestMs, resume) {
      const waitMs = inputs.length === 0 ? Infinity : inputs[0].dueMs - performance.now();
      if (waitMs > longestMs) {
        setTimeout(resume, longestMs);
        return;
      }
      const { code } = inputs.shift();
      setTimeout(() => {
        if (code >= 0) Module._FakePageTypeCharacter(code);
        resume();
      }, Math.max(waitMs, 0));
    },
    toneOn() {},
    toneOff() {},
    savePicture() {},
    // Due `delayMs` from now, or at once.
    queueInput(code, delayMs) {
      inputs.push({ code, dueMs: performance.now() + delayMs });
    },
    // Queued input that is not due yet never comes: the rig's typing is over.
    dropInput() {
      inputs.length = 0;
    },
    inputsQueued() {
      return inputs.length;
    },
  };
})();
