// The selection box: a list of items 1..N shown in a registered window, with
// a highlight bar (ListSelect) or as a scrolling view (ListBrowse), a scroll
// bar on the right frame line and a help line on the bottom frame line. The
// items are fetched from the caller, only those that are drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace xSBox {

// The text of item i (1..N).
using ItemTextFunction = std::function<std::string(std::int32_t)>;

// Start-up state: no exit keys, no help line, not configured, all flags 0.
void ResetSelectBox();

// The look of the box. The characters are code page 437 bytes; the end
// character serves for both ends of the list.
struct SelectAttributes {
  int mode = 0;
  int promptWindow = 0;              // kept only; nothing is drawn in it
  unsigned char moreAbove = 24;      // arrow up
  unsigned char moreBelow = 25;      // arrow down
  unsigned char endChar = 240;       // three bars
  unsigned char trackChar = 177;     // shaded block
  unsigned char thumbChar = 254;     // small square
  int barFg = 7, barBg = 0;          // the highlight bar
  int markFg = 14;                   // text between "~" marks
  int scrollFg = 8, scrollBg = 7;    // the scroll bar
};
void SetSelectAttrib(const SelectAttributes& look);
void ClearExitKeys();
// A key already in the list is not added again.
void AddExitKey(char key, std::string_view description);
void SetBoxHelpLine(int fg, int bg, int hiFg, std::string_view text);
// 1: the caller has opened the window; the box neither opens nor closes it.
void SetBoxWindowOpen(int flag);
// 1: the box leaves its window on the screen at the end.
void SetBoxKeepWindow(int flag);
// 1: item texts are shown as they are, without marks.
void SetBoxPlainLines(int flag);
// 1: the keys a viewer's users know besides the designed ones, in the runs
// that follow: "q" ends the run as Escape does (LastKey 27), Space and "b"
// page down and up, "g" and "G" go to the first and last item, "j" and "k"
// move one line. A browse run then takes whole lines as items and shows them
// from a column: Left and Right scroll sideways by half the line width, "0"
// or Shift+Home go back to the first column, and a line that goes on past
// the right edge ends with a mark in the frame's colours. With a search set,
// "?" or Shift+F7 search backward, "N" or Shift+F3 repeat backward, and the
// text found is shown in the bar colours.
void SetBoxViewerKeys(int flag);

// Search in the runs that follow: "/" or F7 asks for a text in the screen's
// bottom line ("Suche: "; it takes any character and hands over its UTF-8
// form), Enter finds the first item from the top item on that holds it, "n"
// or F3 the next one after the last hit; `find` wraps at the ends and gives 0
// for a miss, which the bottom line reports. With a finder set the bottom
// line shows the status text and where the view stands ("Zeile N von M", N
// the top item, and ", Spalte C" when the lines are shown from column C). An
// empty finder switches it all off.
struct BrowseSearch {
  // The first item from `from` on (backward: from `from` back) that holds text.
  std::function<std::int32_t(const std::string& text, std::int32_t from, bool backward)> find;
  // Where text stands in an item's text: its first byte, and its length in
  // `length`; npos when it is not there.
  std::function<std::size_t(const std::string& item, const std::string& text, std::size_t& length)> locate;
  std::string status;
  int fg = 0, bg = 0;   // colours of the bottom line
};
void SetBoxSearch(BrowseSearch search);

// How the last run left its box, to draw it again without running it (a
// view that lies under another one, after a change of size).
struct BoxPicture {
  int window = 0;
  bool select = false;
  std::int32_t count = 0, top = 0, current = 0;
  ItemTextFunction itemText;
  std::string helpText;
  int helpFg = 0, helpBg = 0, helpHi = 0;
};
BoxPicture LastRun();
// Draws the picture in its window as the window's height now allows.
void Redraw(const BoxPicture& picture);

// Both return the current item when an exit key ends the box; which key it
// was is xKeyb::LastKey.
std::int32_t ListSelect(int window, std::int32_t start, std::int32_t count, const ItemTextFunction& itemText);
std::int32_t ListBrowse(int window, std::int32_t start, std::int32_t count, const ItemTextFunction& itemText);

}  // namespace xSBox
