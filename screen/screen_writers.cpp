// The writers: console output as a teletype confined to the console window,
// mirrored character by character to the console sink, the marked writers
// and direct output into cells.
#include <algorithm>
#include <string>
#include <vector>

#include "screen/screen_internal.h"
#include "support/cp437.h"

namespace xCrt {

using namespace detail;

namespace {

bool IsPrintableAscii(char32_t ch) { return ch >= 0x20 && ch < 0x7F; }

void ScrollUp() {
  if (M.window.left == 1 && M.window.right == kColumns && M.window.top == 1 && M.window.bottom == M.rows) {
    // The old top row becomes the new bottom row.
    M.base = M.base + 1 == M.rows ? 0 : M.base + 1;
    BlankCompact(M.rows);
    return;
  }
  for (int r = M.window.top; r < M.window.bottom; ++r) CopyRow(r + 1, r);
  BlankRow(M.window.bottom, M.window.left, M.window.right);
}

void NextLine() {
  if (M.y < Height()) {
    ++M.y;
  } else {
    ScrollUp();
  }
}

// One character of console output: the controls act, everything else takes a cell.
void TeletypePut(char32_t ch, bool mirror) {
  switch (ch) {
    case 7:
      if (mirror) console::TtyBell();
      return;
    case 8:
      if (M.x > 1) {
        --M.x;
        if (mirror) console::TtyBackspace();
      }
      return;
    case 10:
      NextLine();
      if (mirror) console::TtyLineFeed();
      return;
    case 13:
      M.x = 1;
      if (mirror) console::TtyCarriageReturn();
      return;
    default:
      break;
  }
  const int col = M.window.left + M.x - 1;
  const int row = M.window.top + M.y - 1;
  int width = CellsOf(ch);
  if (IsPrintableAscii(ch) && IsCompact(row)) {
    // Nothing in a compact row joins the character or is split by it.
    const char byte = static_cast<char>(ch);
    WriteAscii(col, row, std::string_view(&byte, 1), M.attr);
  } else {
    // A combining character joins the character before it on the line, and so
    // does any character after a joiner.
    Cell* before = M.x > 1 ? CellAt(col - 1, row) : nullptr;
    if (before != nullptr && before->ch == kWideTail) before = CellAt(col - 2, row);
    if (width == 0 || (before != nullptr && EndsWithJoiner(*before))) {
      if (before == nullptr) return;
      AddMark(*before, ch);
      if (mirror) console::TtyPut(ch, M.attr);
      return;
    }
    if (width == 2 && Width() < 2) {
      ch = U' ';
      width = 1;
    }
    if (width == 2 && M.x == Width()) {
      // The right half would not fit: the edge stays blank and the character starts the next line.
      TeletypePut(U' ', mirror);
      TeletypePut(ch, mirror);
      return;
    }
    Cell* prev = nullptr;
    WriteChar(col, row, M.window.right, ch, M.attr, prev);
  }
  if (mirror) console::TtyPut(ch, M.attr);
  M.x += width;
  if (M.x > Width()) {
    M.x = 1;
    NextLine();
    if (mirror) console::TtyWrap();
  }
}

// Printable ASCII in one attribute, as TeletypePut would write it byte by
// byte: the first byte of each stretch and the last column of a line take
// the common way (a join to the character before, the wrap), the bytes
// between go to the cells and the mirror at once.
void TeletypeAscii(std::string_view run, bool mirror) {
  while (!run.empty()) {
    const int row = M.window.top + M.y - 1;
    if (IsCompact(row) && M.x <= Width()) {
      // Nothing there to join or split: the stretch up to the window's edge goes at once.
      const std::size_t n = std::min(run.size(), static_cast<std::size_t>(Width() - M.x + 1));
      WriteAscii(M.window.left + M.x - 1, row, run.substr(0, n), M.attr);
      if (mirror) console::TtyPutAscii(run.substr(0, n), M.attr);
      M.x += static_cast<int>(n);
      run.remove_prefix(n);
      if (M.x > Width()) {
        M.x = 1;
        NextLine();
        if (mirror) console::TtyWrap();
      }
      continue;
    }
    const int x = M.x;
    const int y = M.y;
    TeletypePut(static_cast<char32_t>(run[0]), mirror);
    run.remove_prefix(1);
    if (M.x != x + 1 || M.y != y) continue;
    const std::size_t n = std::min(run.size(), static_cast<std::size_t>(Width() - M.x));
    if (n == 0) continue;
    WriteAscii(M.window.left + M.x - 1, M.window.top + M.y - 1, run.substr(0, n), M.attr);
    if (mirror) console::TtyPutAscii(run.substr(0, n), M.attr);
    M.x += static_cast<int>(n);
    run.remove_prefix(n);
  }
}

void TeletypeWrite(std::string_view text, bool mirror, bool keepControls = true) {
  char32_t ch = 0;
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    i += xConvert::NextDisplayChar(text, i, ch, keepControls);
    if (IsPrintableAscii(ch) && i == at + 1) continue;
    TeletypeAscii(text.substr(runStart, at - runStart), mirror);
    TeletypePut(ch, mirror);
    runStart = i;
  }
  TeletypeAscii(text.substr(runStart), mirror);
}

void FlushIfMirrored() {
  if (Mirrored()) console::TtyFlush();
}

bool ValidPosition(int x, int y) { return x >= 1 && x <= Width() && y >= 1 && y <= Height(); }

// The terminal cursor follows by relative moves: its absolute row is unknown,
// but it stands beside the same recent lines as the model's cursor.
void MoveCursor(int x, int y, bool mirror) {
  if (!ValidPosition(x, y)) return;
  if (mirror && (x != M.x || y != M.y)) {
    if (y < M.y) console::TtyCursorUp(M.y - y);
    if (y > M.y) console::TtyCursorDown(y - M.y);
    console::TtyCursorToColumn(M.window.left + x - 1);
  }
  M.x = x;
  M.y = y;
}

}  // namespace

void WriteText(std::string_view text) {
  EnsureModel();
  TeletypeWrite(text, Mirrored());
  FlushIfMirrored();
}

void WriteLineEnd() {
  EnsureModel();
  const bool mirror = Mirrored();
  TeletypePut(U'\r', mirror);
  TeletypePut(U'\n', mirror);
  FlushIfMirrored();
}

void WriteGlyphLine(std::string_view text) {
  EnsureModel();
  TeletypeWrite(text, Mirrored(), false);
  TeletypeWrite("\r\n", Mirrored());
  FlushIfMirrored();
}

namespace {

// The attribute SetColours makes of a pair: it sets every bit, so the
// attribute before does not matter.
std::uint8_t ConsoleAttribute(ColourNumbers colours) {
  if (colours.fg >= 0 && colours.fg <= 15 && colours.bg >= 0 && colours.bg <= 7)
    return static_cast<std::uint8_t>(kColourTable[colours.fg] | (kColourTable[colours.bg] << 4));
  const auto [fgOut, bgOut] = TranslateColours(colours.fg, colours.bg);
  return static_cast<std::uint8_t>((fgOut & 0x8F) | ((bgOut & 0x07) << 4));
}

// A marked text of printable ASCII that fits the rest of a compact row, as
// the general way below would write it, in one pass straight into the row;
// the sink then gets a run per attribute. False for any other text: the
// cells written until that showed are the ones the general way writes
// first, the same, before it reads any cell.
bool WriteMarkedOnCompactRow(int fg, int bg, int hiFg, std::string_view text, bool mirror) {
  const int row = M.window.top + M.y - 1;
  // No more characters are shown than the text has bytes.
  if (static_cast<int>(text.size()) > Width() - M.x + 1 || !IsCompact(row)) return false;

  const int col = M.window.left + M.x - 1;
  Model::CompactRow& compact = CompactFrom(col, row);
  char* const shown = compact.text.data() + (col - 1);
  std::uint8_t* const attrs = compact.attrs.data() + (col - 1);
  std::size_t n = 0;
  std::size_t runEnds[kColumns];   // of the stretches of one attribute, for the sink
  std::size_t runs = 0;
  MarkReader reader(fg, bg, hiFg, true);
  ColourNumbers colours;
  ColourNumbers last{-1, -1};
  std::uint8_t attr = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i++];
    if (!IsPrintableAscii(static_cast<unsigned char>(c))) return false;
    if (!reader.Take(static_cast<unsigned char>(c), colours)) continue;
    if (colours.fg != last.fg || colours.bg != last.bg) {
      const std::uint8_t now = ConsoleAttribute(colours);
      if (runs == 0 || now != attr) ++runs;
      attr = now;
      last = colours;
    }
    shown[n] = c;
    attrs[n++] = attr;
    // The stretch after it that is shown in the same colours, byte by byte:
    // it is a few bytes, where a block copy costs more to start.
    if (reader.StretchGoesOn(colours)) {
      const std::size_t from = i;
      for (; i < text.size() && MarkReader::IsPlain(static_cast<unsigned char>(text[i])); ++i) {
        shown[n] = text[i];
        attrs[n++] = attr;
      }
      if (i > from) reader.Passed(static_cast<unsigned char>(text[i - 1]));
    }
    runEnds[runs - 1] = n;
  }
  compact.used = static_cast<std::uint8_t>(std::max<int>(compact.used, col - 1 + static_cast<int>(n)));
  if (mirror && console::Kind() == console::Sink::Plain) {
    console::TtyPutAscii(std::string_view(shown, n), attr);   // plain output has no colours
  } else if (mirror) {
    for (std::size_t r = 0, from = 0; r < runs; from = runEnds[r++])
      console::TtyPutAscii(std::string_view(shown + from, runEnds[r] - from), attrs[from]);
  }
  M.x += static_cast<int>(n);
  if (M.x > Width()) {
    M.x = 1;
    NextLine();
    if (mirror) console::TtyWrap();
  }
  // Highlighting left open at the end stays for the next console output.
  M.attr = ConsoleAttribute(reader.current);   // as SetColours sets it
  return true;
}

}  // namespace

namespace {

// Any marked text, character by character.
void WriteMarkedGeneral(int fg, int bg, int hiFg, std::string_view text, bool mirror) {
  MarkReader reader(fg, bg, hiFg, true);
  ColourNumbers shown;
  ColourNumbers set;
  bool anySet = false;
  char32_t ch = 0;
  std::size_t runStart = 0;
  std::size_t runLength = 0;   // printable ASCII shown in the colours set
  const auto flush = [&] {
    TeletypeAscii(text.substr(runStart, runLength), mirror);
    runLength = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    i += xConvert::NextDisplayChar(text, i, ch, true);
    if (!reader.Take(ch, shown)) {
      flush();
      continue;
    }
    // The same colours set again leave the attribute as it is.
    if (!anySet || shown.fg != set.fg || shown.bg != set.bg) {
      flush();
      SetColours(shown.fg, shown.bg);
      set = shown;
      anySet = true;
    }
    if (IsPrintableAscii(ch) && i == at + 1) {
      if (runLength == 0) runStart = at;
      const std::size_t end = reader.PlainEnd(text, i, shown);
      runLength += end - at;
      i = end;
      continue;
    }
    flush();
    TeletypePut(ch, mirror);
  }
  flush();
  // Highlighting left open at the end stays for the next console output.
  SetColours(reader.current.fg, reader.current.bg);
}

}  // namespace

void WriteMarked(int fg, int bg, int hiFg, std::string_view text) {
  EnsureModel();
  const bool mirror = Mirrored();
  if (!WriteMarkedOnCompactRow(fg, bg, hiFg, text, mirror)) WriteMarkedGeneral(fg, bg, hiFg, text, mirror);
  FlushIfMirrored();
}

void WriteMarkedLine(int fg, int bg, int hiFg, std::string_view text) {
  EnsureModel();
  const bool mirror = Mirrored();
  if (!WriteMarkedOnCompactRow(fg, bg, hiFg, text, mirror)) {
    WriteMarkedGeneral(fg, bg, hiFg, text, mirror);
    FlushIfMirrored();
    WriteLineEnd();
    return;
  }
  if (mirror && console::Kind() == console::Sink::Plain) {
    // Plain output has no colours to reset and ignores the carriage return.
    M.x = 1;
    NextLine();
    console::TtyLineFeed();
    return;
  }
  // The terminal's colours go back before the line end, as after any marked text.
  FlushIfMirrored();
  TeletypePut(U'\r', mirror);
  TeletypePut(U'\n', mirror);
  FlushIfMirrored();
}

void WriteTextAt(int x, int y, std::string_view text) {
  EnsureModel();
  MoveCursor(x, y, Mirrored());
  TeletypeWrite(text, Mirrored());
  FlushIfMirrored();
}

void RestartLine() {
  EnsureModel();
  BlankRow(M.window.top + M.y - 1, M.window.left, M.window.right);
  M.x = 1;
  if (Mirrored()) console::TtyRestartLine();
  FlushIfMirrored();
}

void DrawTextAt(int x, int y, std::string_view text) {
  EnsureModel();
  // Plain output cannot move back over a line, so a drawing stays in the model.
  const bool mirror = Mirrored() && console::Kind() == console::Sink::Terminal;
  MoveCursor(x, y, mirror);
  TeletypeWrite(text, mirror);
  FlushIfMirrored();
}

void SetConsoleWindow(int left, int top, int right, int bottom) {
  EnsureModel();
  if (left < 1 || left > right || right > kColumns || top < 1 || top > bottom || bottom > M.rows) return;
  M.window = Rect{left, top, right, bottom};
  M.x = 1;
  M.y = 1;
}

Rect ConsoleWindow() {
  EnsureModel();
  return M.window;
}

void GotoXY(int x, int y) {
  EnsureModel();
  MoveCursor(x, y, Mirrored());
  FlushIfMirrored();
}

void PlaceCursor(int x, int y) {
  EnsureModel();
  MoveCursor(x, y, false);
}

int WhereX() {
  EnsureModel();
  return M.x;
}

int WhereY() {
  EnsureModel();
  return M.y;
}

void ClearConsole() {
  EnsureModel();
  for (int r = M.window.top; r <= M.window.bottom; ++r) BlankRow(r, M.window.left, M.window.right);
  M.x = 1;
  M.y = 1;
}

void ClearToEndOfLine() {
  EnsureModel();
  BlankRow(M.window.top + M.y - 1, M.window.left + M.x - 1, M.window.right);
  if (Mirrored()) console::TtyClearToEndOfLine();
  FlushIfMirrored();
}

void InsertLine() {
  EnsureModel();
  const int row = M.window.top + M.y - 1;
  for (int r = M.window.bottom; r > row; --r) CopyRow(r - 1, r);
  BlankRow(row, M.window.left, M.window.right);
}

void DeleteLine() {
  EnsureModel();
  const int row = M.window.top + M.y - 1;
  for (int r = row; r < M.window.bottom; ++r) CopyRow(r + 1, r);
  BlankRow(M.window.bottom, M.window.left, M.window.right);
}

void PutText(int x, int y, int fg, int bg, std::string_view text) {
  EnsureModel();
  PutUniform(x, y, xConvert::DecodeDisplayText(text), DirectAttribute(fg, bg));
}

void PutMarked(int x, int y, int fg, int bg, int hiFg, std::string_view text) {
  EnsureModel();
  const MarkedText marked = InterpretMarks(xConvert::DecodeDisplayText(text), TableEntry(fg), TableEntry(bg),
                                           TableEntry(hiFg), false);
  std::vector<std::uint8_t> attrs;
  attrs.reserve(marked.colours.size());
  for (const ColourNumbers& c : marked.colours) attrs.push_back(static_cast<std::uint8_t>((c.fg + 16 * c.bg) & 0xFF));
  PutCells(x, y, marked.chars, attrs);
}

}  // namespace xCrt
