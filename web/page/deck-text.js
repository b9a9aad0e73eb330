// The deck as the program reads it (bytes) and as the editor shows it (text), one
// character per byte so that columns stay columns. A textarea keeps only LF line
// ends, so the CR of each CR LF pair is left out of the text and put back on the way
// out, as the line ends of an edited deck say. Other control bytes, which a textarea
// would swallow or show as nothing, appear as their pictures (U+2400 onwards: a lone
// CR as ␍, a Ctrl-Z as ␚) and go back as the same bytes; a tab stays a tab.

const kPictures = 0x2400;
const kDeletePicture = 0x2421;
const LF = 0x0a;
const CR = 0x0d;
const TAB = 0x09;

// {text, lineEnds}: lineEnds 'crlf' when every line end is CR LF, 'lf' when none is,
// 'mixed' for both, 'none' without any.
export function bytesToText(bytes) {
  let text = '';
  let crlf = 0;
  let lf = 0;
  for (let k = 0; k < bytes.length; ++k) {
    const byte = bytes[k];
    if (byte === CR && bytes[k + 1] === LF) {
      ++crlf;
      continue;
    }
    if (byte === LF) {
      if (k === 0 || bytes[k - 1] !== CR) ++lf;
      text += '\n';
    } else if (byte === TAB || (byte >= 0x20 && byte < 0x7f) || byte >= 0xa0) {
      text += String.fromCharCode(byte);
    } else if (byte === 0x7f) {
      text += String.fromCharCode(kDeletePicture);
    } else if (byte < 0x20) {
      text += String.fromCharCode(kPictures + byte);
    } else {
      text += String.fromCharCode(byte); // 0x80-0x9f: Latin-1 controls, shown as they are
    }
  }
  const lineEnds = crlf && lf ? 'mixed' : crlf ? 'crlf' : lf ? 'lf' : 'none';
  return { text, lineEnds };
}

// {bytes, replaced}: the text as a deck with LF or CR LF line ends; replaced counts
// characters that no byte stands for (written as '?').
export function textToBytes(text, lineEnds) {
  const bytes = [];
  let replaced = 0;
  for (const character of text) {
    const code = character.codePointAt(0);
    if (code === LF) {
      if (lineEnds === 'crlf') bytes.push(CR);
      bytes.push(LF);
    } else if (code < 0x100) {
      bytes.push(code);
    } else if (code >= kPictures && code < kPictures + 0x20) {
      bytes.push(code - kPictures);
    } else if (code === kDeletePicture) {
      bytes.push(0x7f);
    } else {
      bytes.push(0x3f);
      ++replaced;
    }
  }
  return { bytes: Uint8Array.from(bytes), replaced };
}

// A program's output as text to show: one character per byte, CR LF as a line end.
export function outputText(bytes) {
  let text = '';
  for (let k = 0; k < bytes.length; ++k) {
    if (bytes[k] === CR && bytes[k + 1] === LF) continue;
    text += String.fromCharCode(bytes[k]);
  }
  return text;
}

// Text of the program's own (JSON, names) as bytes: UTF-8 in, UTF-8 out.
export const utf8 = {
  encode: (text) => new TextEncoder().encode(text),
  decode: (bytes) => new TextDecoder().decode(bytes),
};
