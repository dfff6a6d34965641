// What the parts of the selection box share: its look and state, the state
// of one run, and the steps each part offers the others. Only the
// selectbox*.cpp files include this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/selectbox.h"

namespace xSBox::detail {

struct ExitKey {
  char key;
  std::string description;
};

struct ColourPair {
  int fg = 0;
  int bg = 0;
};

struct BoxState {
  std::vector<ExitKey> exitKeys;
  std::string helpText;
  int helpFg = 0, helpBg = 0, helpHi = 0;
  int mode = 0;
  int promptWindow = 0;   // stored only; nothing is drawn in it
  unsigned char moreAbove = 0, moreBelow = 0, endChar = 0, trackChar = 0, thumbChar = 0;
  ColourPair bar;
  int markFg = 0;
  ColourPair scroll;
  bool configured = false;
  int windowOpen = 0;
  int keepWindow = 0;
  int plainLines = 0;
  int viewerKeys = 0;
  // Colours of the marks ^ and 248: never set by this system.
  ColourPair caret;
  ColourPair degree;
};

struct Run {
  int window = 0;
  bool select = false;
  int v = 0;
  // 64 bits, so that bottom + V cannot overflow near the end of a 32-bit list.
  std::int64_t n = 0;
  std::int64_t first = 1;
  std::int64_t top = 0;
  std::int64_t bottom = 0;
  std::int64_t current = 0;
  int lineWidth = 0;
  bool longList = false;
  int barColumn = 0;
  ColourPair text;
  int upState = -1;
  int downState = -1;
  int lastThumb = 0;
  const ItemTextFunction* itemText = nullptr;
  // The help line of this run, so that a redraw after a change of size shows it again.
  std::string helpText;
  int helpFg = 0, helpBg = 0, helpHi = 0;
  std::int64_t lastHit = 0;   // the item of the last search hit, 0 for none
  // Whole lines shown from cell `column` (0 = the first), with the cut mark
  // in the frame's colours.
  bool sideways = false;
  int column = 0;
  ColourPair frame;
};

extern BoxState box;

// Ends a line or a text that goes on past the edge it is cut at.
inline constexpr unsigned char kCutMark = 175;   // »

// The search of the views; the text of the last search, for "n".
extern BrowseSearch search;
extern std::string lastSearch;

// --- item marks (selectbox_marks.cpp) -----------------------------------------

// The item text cut to the line width, one display character per entry.
std::vector<std::string> CutItemText(const Run& r, std::int64_t item);
// One item line at `row`: marked parts in their colours, unless lines are plain.
void DrawItemLine(int row, ColourPair colours, const std::vector<std::string>& cells);
// One whole line of a sideways run at `row`, from the run's column, with the
// cut mark and the text of the last search hit on it (hitText) in the bar colours.
void DrawViewLine(const Run& r, int row, ColourPair colours, const std::string& text, const std::string& hitText);
// Whether the line goes on past the right edge when shown from `column`.
bool LineIsCut(const Run& r, const std::string& text, int column);

// --- the box (selectbox.cpp) --------------------------------------------------

void FullRedraw(const Run& r);
void UpdateScrollBar(Run& r, bool firstDrawing);

// --- search (selectbox_search.cpp) --------------------------------------------

// Where the view stands, after the status text; or a message in its place.
void DrawStatusLine(const Run& r, const std::string& message = "");
// "/" asks for a text and finds it from the top item on; "n" finds the next
// one after the last hit (or after the top item when that hit is out of
// view). Backward, "?" finds it from the item above the top one back, "N"
// the one before the last hit.
void Search(Run& r, bool next, bool backward);

}  // namespace xSBox::detail
