// Runs one zmodem.js session on the line (stdin and stdout). The Sentry
// notices a session only when the peer's opening header ends an input
// chunk, so until the session has started the input goes in one byte at a
// time. `wanted` is the session type the driver serves ('receive' or
// 'send'); `start` gets the confirmed session.
'use strict';

const Zmodem = require('zmodem.js');

module.exports = function runOnLine(wanted, start, fail) {
  let session = null;
  const sentry = new Zmodem.Sentry({
    to_terminal() {},
    sender(octets) {
      process.stdout.write(Buffer.from(octets));
    },
    on_detect(detection) {
      session = detection.confirm();
      if (session.type !== wanted) fail(`the peer wants a ${session.type} session, not ${wanted}`);
      start(session);
    },
    on_retract() {},
  });
  process.stdin.on('data', (chunk) => {
    try {
      if (session) {
        sentry.consume(Array.from(chunk));
      } else {
        for (const b of chunk) sentry.consume([b]);
      }
    } catch (e) {
      fail(e && e.message ? e.message : String(e));
    }
  });
  process.stdin.on('end', () => {
    if (!session) fail('the line closed before a session started');
  });
};
