// What the page's script (web/page.js) gives the page's host, faked for the host conformance
// suite under node: nothing is shown or sounded; a wait for input ends at its longest, or at
// once with the next input the rig queued (a character code it types first, or -1 for a
// wake-up without a key), outside the call that began the wait, as the page's events come.
// It counts the times the host suspended the program's stack, whatever the call that did.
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
    show() {},
    presented() {},
    yieldNow(resume) {
      setImmediate(resume);
    },
    waitForInput(longestMs, resume) {
      if (inputs.length === 0) {
        setTimeout(resume, longestMs);
        return;
      }
      const code = inputs.shift();
      setImmediate(() => {
        if (code >= 0) Module._FakePageTypeCharacter(code);
        resume();
      });
    },
    toneOn() {},
    toneOff() {},
    savePicture() {},
    queueInput(code) {
      inputs.push(code);
    },
    inputsQueued() {
      return inputs.length;
    },
  };
})();
