// The INI viewer. It reads a line only when the selection box asks for it, so
// a file of any length opens and scrolls at once once it is loaded; a search
// reads lines from the view on and stops at the first that holds the text.
#include "ui/viewer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/inidoc.h"
#include "platform/console.h"
#include "platform/utf8.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/scrstack.h"
#include "support/cp437.h"
#include "support/strings.h"
#include "textstore/textbase.h"
#include "ui/selectbox.h"
#include "ui/windows.h"

namespace xView {

namespace {

constexpr unsigned char kEscape = 27;
constexpr unsigned char kEnter = 13;

// The width of a section name in the list; file and section lines are whole
// items, which the box shows from its column.
constexpr int kListItemWidth = 38;

const std::string kStatusText = "Nur Ansicht: die Datei wird nicht ver\x84ndert";

const std::string& FileName() { return run::Token(1); }

// Windows reach down to the row above the last. The section lines window
// starts one row lower and stops there too, so the bottom line with the
// search and the position stays in sight.
int WindowHeight() { return xCrt::ScreenRows() - 4; }
int SectionWindowHeight() { return xCrt::ScreenRows() - 5; }

// The windows of this run, so that a change of size can lay them out anew.
struct ViewWindows {
  int file = 0;
  int list = 0;
  int lines = 0;
};
ViewWindows windows;

bool OnTerminal() { return platform::console::Kind() == platform::console::Sink::Terminal; }

bool Refused(int mode) {
  if (mode == kWholeFile && xText::LineCount() < 1) {
    run::ReportError(run::kErrText, "Datei: " + FileName() + " kann nicht angezeigt werden.", run::error::kCannotView);
    return true;
  }
  if (mode == kBySections && engine::SectionIndex.Count == 0) {
    run::ReportError(run::kErrText, "In Datei: " + FileName() + " sind keine Abschnitte vorhanden.", run::error::kNoSectionsToView);
    return true;
  }
  return false;
}

// Without a terminal there is nothing to browse: the view is printed. A line
// goes out together with its line end, one write for each.
void PrintView(int mode) {
  xText::OpenTextBase();
  if (mode == kWholeFile) {
    // Control bytes show as their glyphs, as the full-screen view shows them.
    for (std::int32_t n = 1; n <= xText::LineCount(); ++n) xCrt::WriteGlyphLine(xText::ReadLine(n));
  } else {
    for (int s = 1; s <= engine::SectionIndex.Count; ++s)
      xCrt::WriteGlyphLine(engine::SectionIndex.Entries[static_cast<std::size_t>(s)].Name);
  }
  xText::CloseTextBase();
}

// Desktop, status lines, shadows and the selection box as both views use them.
void SetUpScreen() {
  const int rows = xCrt::ScreenRows();
  // The whole screen, also on a terminal taller than 25 rows, where the
  // windows reach further down.
  xCrt::SetConsoleWindow(1, 1, 80, rows);
  xCrt::SetColours(xCrt::LightGrey, xCrt::Black);
  xCrt::ClearConsole();

  const int promptWindow = xWin::AddWin({.x = 45, .y = 15, .width = 30, .height = 5,
                                         .frameFg = xCrt::Black, .frameBg = xCrt::LightGrey,
                                         .textFg = xCrt::Yellow, .textBg = xCrt::LightGrey, .title = "Status"});
  xWin::SetWindowEffects({.effectSwitch = xWin::kEffectsOff, .kind = 5, .openDelay = 8, .closeDelay = 1,
                          .openSteps = 5, .closeSteps = 5});
  xCrt::SetDesktopPattern(0, 11, 176);
  xCrt::SetDesktopPattern(1, 3, 177);
  xWin::SetShadowSwitch(xWin::kShadowOn);

  xSBox::SetSelectAttrib({.promptWindow = promptWindow, .barFg = xCrt::LightGrey, .barBg = xCrt::Black,
                          .markFg = xCrt::Yellow, .scrollFg = xCrt::DarkGrey, .scrollBg = xCrt::LightGrey});

  xCrt::SetTopLine(" " + run::TitleLine, 15, 1);
  xCrt::SetBottomLine(" " + kStatusText, 14, 1);
  xCrt::FillDesktop();
  xCrt::DrawTopLine();
  xCrt::DrawBottomLine();
  windows = ViewWindows{};

  xText::OpenTextBase();

  xSBox::ClearExitKeys();
  xSBox::AddExitKey(static_cast<char>(kEscape), "Ende");
  xSBox::SetBoxWindowOpen(0);
  xSBox::SetBoxKeepWindow(1);   // the viewer puts the screen back itself
  xSBox::SetBoxPlainLines(1);   // file lines are shown as they are, "~" too
  xSBox::SetBoxViewerKeys(1);
}

// After a change of size: the desktop and status lines for the new height,
// and the windows as high as it allows; the boxes then draw themselves.
void PaintBackground() {
  xCrt::SetConsoleWindow(1, 1, 80, xCrt::ScreenRows());
  xCrt::SetColours(xCrt::LightGrey, xCrt::Black);
  xCrt::FillDesktop();
  xCrt::DrawTopLine();
  xCrt::DrawBottomLine();
  for (int w : {windows.file, windows.list})
    if (w != 0) xWin::xSetWinKoord(xWin::kHeight, w, WindowHeight());
  if (windows.lines != 0) xWin::xSetWinKoord(xWin::kHeight, windows.lines, SectionWindowHeight());
}

// The search text as it must appear in a line: its code page 437 bytes
// (a character the code page lacks keeps its UTF-8 form), and its UTF-8 form
// for a line that is UTF-8 text.
struct SearchText {
  std::string cp437;
  std::string utf8;
};

SearchText SearchForms(const std::string& typed) {
  SearchText t;
  for (char32_t ch : xConvert::DecodeDisplayText(typed)) {
    std::string bytes;
    platform::utf8::Append(bytes, ch);
    t.utf8 += bytes;
    const int code = xConvert::UnicodeToCp437(ch);
    if (code >= 0) {
      t.cp437 += static_cast<char>(code);
    } else {
      t.cp437 += bytes;
    }
  }
  return t;
}

// Case is ignored as the commands ignore it.
std::size_t FindIn(const std::string& line, const SearchText& text) {
  return xConvert::FindText(xConvert::IsUtf8Text(line) ? text.utf8 : text.cp437, line);
}

xSBox::BrowseSearch SearchIn(std::int32_t first, std::int32_t count) {
  xSBox::BrowseSearch search;
  search.find = [first, count](const std::string& text, std::int32_t from, bool backward) {
    return FindLine(text, from, first, count, backward);
  };
  search.locate = [](const std::string& line, const std::string& text, std::size_t& length) {
    const SearchText forms = SearchForms(text);
    length = (xConvert::IsUtf8Text(line) ? forms.utf8 : forms.cp437).size();
    return FindIn(line, forms);
  };
  search.status = " " + kStatusText;
  search.fg = xCrt::Yellow;
  search.bg = xCrt::Blue;
  return search;
}

// A section name as the screen shows it: the name is cut to its length in
// bytes, which may have split its last UTF-8 character; that part goes.
std::string ShownName(const std::string& name) {
  for (std::size_t back = 1; back <= 3 && back <= name.size(); ++back) {
    const std::size_t start = name.size() - back;
    if (!platform::utf8::IsIncomplete(name, start)) continue;
    const std::string whole = name.substr(0, start);
    return xConvert::IsUtf8Text(whole) ? whole : name;
  }
  return name;
}

void BrowseFile() {
  const int window = xWin::AddWin({.x = 2, .y = 3, .width = 77, .height = WindowHeight(),
                                   .frameStyle = xWin::kDoubleTopAndBottom, .frameFg = xCrt::DarkGrey,
                                   .frameBg = xCrt::LightGrey, .textFg = xCrt::Black, .textBg = xCrt::LightGrey,
                                   .title = " Datei : " + FileName() + " "});
  windows.file = window;
  xSBox::SetBoxSearch(SearchIn(1, xText::LineCount()));
  xSBox::SetBoxHelpLine(0, 7, 3, " ESC = Ende ");
  const xSBox::ItemTextFunction fileLine = [](std::int32_t i) -> std::string {
    if (i == 0) return {};
    return xConvert::TrimRight(xText::ReadLine(i));
  };
  std::int32_t p = 1;
  do {
    const std::int32_t r = xSBox::ListBrowse(window, p, xText::LineCount(), fileLine);
    if (r != 0) p = r;
  } while (xKeyb::LastKey() != kEscape);
}

void BrowseSections() {
  const int listWindow = xWin::AddWin({.x = 2, .y = 3, .width = 40, .height = WindowHeight(),
                                       .frameStyle = xWin::kDoubleTopAndBottom, .frameFg = xCrt::DarkGrey,
                                       .frameBg = xCrt::LightGrey, .textFg = xCrt::Black,
                                       .textBg = xCrt::LightGrey,
                                       .title = " Abschnitte aus Datei: " + FileName() + " "});
  const int linesWindow = xWin::AddWin({.x = 8, .y = 4, .width = 71, .height = SectionWindowHeight(),
                                        .frameStyle = xWin::kDoubleTopAndBottom, .frameFg = xCrt::LightGrey,
                                        .frameBg = xCrt::Blue, .textFg = xCrt::White, .textBg = xCrt::Blue});
  windows.list = listWindow;
  windows.lines = linesWindow;
  const xSBox::ItemTextFunction sectionName = [](std::int32_t i) -> std::string {
    if (i == 0) return {};
    return FitToCells(ShownName(engine::SectionIndex.Entries[static_cast<std::size_t>(i)].Name), kListItemWidth);
  };
  std::int32_t p = 1;
  do {
    xSBox::SetBoxHelpLine(0, 7, 3, " ESC = Ende, Auswahl mit \x11\xC4\xD9 ");
    const std::int32_t r = xSBox::ListSelect(listWindow, p, engine::SectionIndex.Count, sectionName);
    if (xKeyb::LastKey() == kEnter && r >= 1 && r <= engine::SectionIndex.Count) {
      // The list lies under the section: after a change of size it is drawn again first.
      const xSBox::BoxPicture list = xSBox::LastRun();
      const xCrt::RepaintScope listRepaint([&list] { xSBox::Redraw(list); });
      const engine::SectionEntry& section = engine::SectionIndex.Entries[static_cast<std::size_t>(r)];
      xSBox::SetBoxHelpLine(7, 1, 3, " ESC = Zur\x81" "ck ");
      xWin::SetWinTitle(linesWindow, "Abschnitt: " + xConvert::TrimRight(ShownName(section.Name)) + " ");
      // The last run of the box may have shrunk the window to a short section.
      xWin::xSetWinKoord(xWin::kHeight, linesWindow, SectionWindowHeight());
      const std::int32_t first = section.FirstLine;
      const std::int32_t count = section.LastLine - section.FirstLine + 1;
      xSBox::SetBoxSearch(SearchIn(first, count));
      const xSBox::ItemTextFunction sectionLine = [first](std::int32_t i) -> std::string {
        if (i == 0) return {};
        return xConvert::TrimRight(xText::ReadLine(first - 1 + i));
      };
      xScr::ScreenPush();
      xSBox::ListBrowse(linesWindow, 1, count, sectionLine);
      xSBox::SetBoxSearch({});
      xScr::ScreenPop();
      // The list starts over at its first section.
      xKeyb::SetLastKey("");
      p = 1;
    }
  } while (xKeyb::LastKey() != kEscape);
}

}  // namespace

std::int32_t FindLine(const std::string& typed, std::int32_t from, std::int32_t first, std::int32_t count,
                      bool backward) {
  if (count < 1) return 0;
  from = std::clamp(from, 1, count);
  const SearchText text = SearchForms(typed);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t item = backward ? (from - 1 - k + count) % count + 1 : (from - 1 + k) % count + 1;
    if (FindIn(xText::ReadLine(first - 1 + item), text) != std::string::npos) return item;
  }
  return 0;
}

std::string FitToCells(std::string_view text, int cells) {
  std::string fitted = xCrt::CutToCells(text, cells);
  const int shown = xCrt::TextCells(fitted);
  if (shown < cells) fitted.append(static_cast<std::size_t>(cells - shown), ' ');
  return fitted;
}

void View(int mode) {
  if (Refused(mode)) return;
  run::ShowInfo(mode == kWholeFile ? "Kommando: VI" : "Kommando: V2");
  if (!OnTerminal()) {
    PrintView(mode);
    return;
  }

  xScr::ScreenPush();
  xCrt::BeginFullScreen();
  SetUpScreen();
  {
    const xCrt::RepaintScope background(PaintBackground);
    if (mode == kWholeFile)
      BrowseFile();
    else
      BrowseSections();
  }
  xSBox::SetBoxSearch({});
  xSBox::SetBoxViewerKeys(0);
  xText::CloseTextBase();
  xScr::ScreenPop();
  xCrt::EndFullScreen();
}

void ViewFile() { View(kWholeFile); }
void ViewSections() { View(kBySections); }

}  // namespace xView
