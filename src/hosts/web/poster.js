// poster.js — writes the page's poster, the frame at a time of the piece as a PNG, for link previews.
//
//   node poster.js tuscabi-poster.js SECONDS OUT.png
//
// The frame comes from tuscabi-poster.wasm (poster.cpp); the PNG is 8-bit RGB, deflated by Node's zlib.
'use strict';
const fs = require('fs'), path = require('path'), zlib = require('zlib');

const [loader, seconds, out] = process.argv.slice(2);

const crcTable = new Int32Array(256).map(function (_, n) {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc32(bytes) {
  let c = -1;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8), tail = Buffer.alloc(4);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}

require(path.resolve(loader))().then(function (module) {
  const width = module._tuscabi_width(), height = module._tuscabi_height();
  const at = module._tuscabi_poster(Number(seconds));
  const rgb = module.HEAPU8.subarray(at, at + width * height * 3);
  const rows = Buffer.alloc((width * 3 + 1) * height);  // each row after its filter byte, 0: none
  for (let y = 0; y < height; y++) rows.set(rgb.subarray(y * width * 3, (y + 1) * width * 3), y * (width * 3 + 1) + 1);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB, deflate, no filter method beyond the basic, no interlace
  const png = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
  fs.writeFileSync(out + '.part', png);
  fs.renameSync(out + '.part', out);
});
