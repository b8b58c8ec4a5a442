// Word wrap by characters, as the desktop's log panel does it: greedy by words, a word longer
// than the width cut into pieces, blanks at line ends dropped, no empty lines. Characters are
// Unicode code points, so a Chinese line of 45 characters is 45, not 135.

export function wrap(text: string, width: number): string[] {
  const chars = Array.from(text.replace(/\t/g, "        ").replace(/\s/g, " "));
  const words: string[][] = [];
  let current: string[] = [];
  for (const c of chars) {
    if (c === " ") {
      if (current.length) words.push(current);
      current = [];
    } else {
      current.push(c);
    }
  }
  if (current.length) words.push(current);
  const lines: string[] = [];
  let line: string[] = [];
  for (let word of words) {
    if (line.length > 0 && line.length + 1 + word.length <= width) {
      line.push(" ", ...word);
      continue;
    }
    if (line.length > 0 && word.length <= width) {
      lines.push(line.join(""));
      line = [...word];
      continue;
    }
    // A word too long for any line: fill the rest of this one, then whole lines of it.
    if (line.length > 0) {
      const room = width - line.length - 1;
      if (room > 0) {
        line.push(" ", ...word.slice(0, room));
        word = word.slice(room);
      }
      lines.push(line.join(""));
      line = [];
    }
    while (word.length > width) {
      lines.push(word.slice(0, width).join(""));
      word = word.slice(width);
    }
    line = word;
  }
  if (line.length) lines.push(line.join(""));
  return lines;
}
