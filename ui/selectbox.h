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

// The end character serves for both ends of the list.
void SetSelectAttrib(int mode, int promptWindow, unsigned char moreAbove, unsigned char moreBelow,
                     unsigned char endChar, unsigned char trackChar, unsigned char thumbChar,
                     int barFg, int barBg, int markFg, int scrollFg, int scrollBg);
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

// Both return the current item when an exit key ends the box; which key it
// was is xKeyb::LastKey.
std::int32_t ListSelect(int window, std::int32_t start, std::int32_t count, const ItemTextFunction& itemText);
std::int32_t ListBrowse(int window, std::int32_t start, std::int32_t count, const ItemTextFunction& itemText);

}  // namespace xSBox
