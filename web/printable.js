// Text the page did not make (a saved code from this browser's storage, an
// error text, a play's file name) made safe to show, by the game's own rule
// for what it quotes (src/console/printable.hpp), character for character:
// every character a terminal could take as a command, or that hides or
// reorders what is shown, becomes a visible escape in plain ASCII.
//
//  - Hidden: U+0000 to U+001F (but tab and line feed stay when line ends are
//    kept), U+007F to U+009F, U+061C, U+180E, U+200B to U+200F, U+2028 to
//    U+202E, U+2060 to U+2064, U+2066 to U+206F, U+FEFF, U+FFF9 to U+FFFB,
//    U+E0000 to U+E007F.
//  - A hidden character up to U+007F becomes \xHH, one above \u{HHHH} (at
//    least four upper-case hexadecimal digits).
//  - A lone surrogate (a string's half of a character) stands where the
//    game sees an ill-formed byte, and becomes \u{HHHH} as well.
//  - Everything else stays; a backslash is no escape of its own.

function hidden(c, keepLineEnds) {
  if (c === 0x09 || c === 0x0a) return !keepLineEnds;
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c === 0x061c || c === 0x180e ||
    (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
    (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206f) || c === 0xfeff ||
    (c >= 0xfff9 && c <= 0xfffb) || (c >= 0xe0000 && c <= 0xe007f) ||
    (c >= 0xd800 && c <= 0xdfff);
}

function escape(c) {
  const hex = c.toString(16).toUpperCase();
  return c <= 0x7f ? `\\x${hex.padStart(2, '0')}` : `\\u{${hex.padStart(4, '0')}}`;
}

// One character as it is shown: itself, or its escape.
export function printableChar(ch, { keepLineEnds = false } = {}) {
  const c = ch.codePointAt(0);
  return hidden(c, keepLineEnds) ? escape(c) : ch;
}

// `keepLineEnds`: a message of several lines, whose tabs and line feeds
// stay; else a name, where they are escaped too.
export function printable(text, { keepLineEnds = false } = {}) {
  let out = '';
  for (const ch of String(text)) out += printableChar(ch, { keepLineEnds });
  return out;
}
