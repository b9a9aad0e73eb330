// The deck as the program reads it (bytes) and as the editor shows it (text), one
// character per byte so that columns stay columns. A textarea keeps only LF line
// ends, so the CR of each CR LF pair is left out of the text and put back on the way
// out, as the line ends of an edited deck say. Other control bytes, which a textarea
// would swallow or show as nothing, appear as their pictures (U+2400 onwards: a lone
// CR as ␍, a Ctrl-Z as ␚) and go back as the same bytes; a tab stays a tab. A deck
// with both kinds of line end shows the CR of each CR LF as ␍ too, so that its text
// gives back every byte with LF line ends.

const kPictures = 0x2400;
const kDeletePicture = 0x2421;
const LF = 0x0a;
const CR = 0x0d;
const TAB = 0x09;
const kChunk = 0x8000; // characters per String.fromCharCode call

// The character that stands for a byte in the editor.
function characterCode(byte) {
  if (byte === TAB || (byte >= 0x20 && byte < 0x7f) || byte >= 0x80) return byte;
  if (byte === 0x7f) return kDeletePicture;
  if (byte === LF) return LF;
  return kPictures + byte;
}

// {text, lineEnds, lineStarts, columns}: lineEnds 'crlf' when every line end is CR LF,
// 'lf' when none is, 'mixed' for both, 'none' without any; lineStarts, where each line
// of the text starts; columns, the length of its longest line.
export function bytesToText(bytes) {
  let crlf = 0;
  let lf = 0;
  for (let k = bytes.indexOf(LF); k !== -1; k = bytes.indexOf(LF, k + 1)) {
    if (k > 0 && bytes[k - 1] === CR) ++crlf;
    else ++lf;
  }
  const lineEnds = crlf && lf ? 'mixed' : crlf ? 'crlf' : lf ? 'lf' : 'none';
  const dropCr = lineEnds === 'crlf';
  const codes = new Uint16Array(bytes.length);
  const lineStarts = new Float64Array(crlf + lf + 1);
  let lines = 1;
  let columns = 0;
  let length = 0;
  for (let k = 0; k < bytes.length; ++k) {
    const byte = bytes[k];
    if (dropCr && byte === CR && bytes[k + 1] === LF) continue;
    if (byte === LF) {
      columns = Math.max(columns, length - lineStarts[lines - 1]);
      lineStarts[lines++] = length + 1;
    }
    codes[length++] = characterCode(byte);
  }
  columns = Math.max(columns, length - lineStarts[lines - 1]);
  return { text: textOf(codes, length), lineEnds, lineStarts, columns };
}

// {bytes, replaced}: the text as a deck with LF or CR LF line ends; replaced counts
// characters that no byte stands for (written as '?').
export function textToBytes(text, lineEnds) {
  let lines = 0;
  if (lineEnds === 'crlf') for (let k = text.indexOf('\n'); k !== -1; k = text.indexOf('\n', k + 1)) ++lines;
  const bytes = new Uint8Array(text.length + lines);
  let length = 0;
  let replaced = 0;
  for (let k = 0; k < text.length; ++k) {
    const code = text.charCodeAt(k);
    if (code === LF) {
      if (lineEnds === 'crlf') bytes[length++] = CR;
      bytes[length++] = LF;
    } else if (code < 0x100) {
      bytes[length++] = code;
    } else if (code >= kPictures && code < kPictures + 0x20) {
      bytes[length++] = code - kPictures;
    } else if (code === kDeletePicture) {
      bytes[length++] = 0x7f;
    } else {
      if (code >= 0xd800 && code < 0xdc00 && k + 1 < text.length) ++k; // one character, two code units
      bytes[length++] = 0x3f;
      ++replaced;
    }
  }
  return { bytes: bytes.subarray(0, length), replaced };
}

// The string of the first length character codes, made a chunk at a time (an argument
// list has a limit).
function textOf(codes, length) {
  const parts = [];
  for (let k = 0; k < length; k += kChunk) {
    parts.push(String.fromCharCode.apply(null, codes.subarray(k, Math.min(length, k + kChunk))));
  }
  return parts.join('');
}

// A program's output as text to show: one character per byte, CR LF as a line end.
export function outputText(bytes) {
  const codes = new Uint16Array(bytes.length);
  let length = 0;
  for (let k = 0; k < bytes.length; ++k) {
    if (bytes[k] === CR && bytes[k + 1] === LF) continue;
    codes[length++] = bytes[k];
  }
  return textOf(codes, length);
}

// Text of the program's own (JSON, names) as bytes: UTF-8 in, UTF-8 out.
export const utf8 = {
  encode: (text) => new TextEncoder().encode(text),
  decode: (bytes) => new TextDecoder().decode(bytes),
};
