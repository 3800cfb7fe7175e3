// Receives the files a ZMODEM sender offers over stdin and stdout with
// zmodem.js, into the directory named on the command line.
//
// The Sentry notices the sender's ZRQINIT only when it ends an input chunk,
// so until the session starts input is fed one byte at a time; a repeated
// ZRQINIT would abort the session, so none is passed on once it runs.
// Exits 0 once the session closed normally, 1 on any failure.
'use strict';

const fs = require('fs');
const path = require('path');

const dir = process.argv[2];
let session = null;

function fail(why) {
  process.stderr.write(`zmodemjs_receiver: ${why}\n`);
  process.exit(1);
}

function receive() {
  session.on('offer', (xfer) => {
    const chunks = [];
    xfer.on('input', (payload) => chunks.push(Buffer.from(payload)));
    xfer.accept().then(() => {
      // Only the base name is taken, whatever the sender announced.
      const name = path.basename(xfer.get_details().name);
      fs.writeFileSync(path.join(dir, name), Buffer.concat(chunks));
    }, (e) => fail(e && e.message ? e.message : String(e)));
  });
  session.on('session_end', () => process.stdout.write('', () => process.exit(0)));
  session.start();
}

require('./zmodemjs_line')('receive', (confirmed) => {
  session = confirmed;
  receive();
}, fail);
