// Sends the files named on the command line with zmodem.js over stdin and
// stdout, to a ZMODEM receiver on the other end (tavzmd receive).
//
// zmodem.js sends only once its Sentry has seen the receiver's ZRINIT, and
// the Sentry notices it only when it ends an input chunk: until the session
// starts, input is fed one byte at a time. Exits 0 once the session closed
// normally, 1 on any failure.
'use strict';

const fs = require('fs');
const path = require('path');

const files = process.argv.slice(2);
// Chunks handed to the transfer: the subpackets zmodem.js sends are this long.
const kChunk = 8192;
let session = null;

function fail(why) {
  process.stderr.write(`zmodemjs_sender: ${why}\n`);
  process.exit(1);
}

async function sendAll() {
  let bytesRemaining = files.reduce((n, f) => n + fs.statSync(f).size, 0);
  for (let i = 0; i < files.length; ++i) {
    const data = fs.readFileSync(files[i]);
    const xfer = await session.send_offer({
      name: path.basename(files[i]),
      size: data.length,
      mtime: new Date(),
      files_remaining: files.length - i,
      bytes_remaining: bytesRemaining,
    });
    bytesRemaining -= data.length;
    if (!xfer) continue;  // the receiver skipped it
    for (let at = 0; at < data.length; at += kChunk) {
      xfer.send(Array.from(data.subarray(at, Math.min(at + kChunk, data.length))));
    }
    await xfer.end();
  }
  await session.close();
  process.stdout.write('', () => process.exit(0));
}

require('./zmodemjs_line')('send', (confirmed) => {
  session = confirmed;
  sendAll().catch((e) => fail(e && e.message ? e.message : String(e)));
}, fail);
