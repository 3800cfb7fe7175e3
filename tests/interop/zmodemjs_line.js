// Feeds the line (stdin) to a zmodem.js Sentry. The Sentry notices a
// session only when the peer's opening header ends an input chunk, so until
// the session has started the input goes in one byte at a time.
'use strict';

module.exports = function feedLine(sentry, sessionStarted, fail) {
  process.stdin.on('data', (chunk) => {
    try {
      if (sessionStarted()) {
        sentry.consume(Array.from(chunk));
      } else {
        for (const b of chunk) sentry.consume([b]);
      }
    } catch (e) {
      fail(e && e.message ? e.message : String(e));
    }
  });
  process.stdin.on('end', () => {
    if (!sessionStarted()) fail('the line closed before a session started');
  });
};
