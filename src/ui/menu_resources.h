// The menu resources read into tables: the menu bars by name, the menu tables (group id of each
// top-level popup by position), the nested-popup data and the help texts. The generated word
// layouts are read with their lengths checked, so a short or damaged resource yields what it
// holds and never reads past its end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vq::ui {

struct PopupData {
  int parent = 0;    // the parent's group id
  int position = 0;  // position inside the parent
  int id = 0;        // the nested popup's own id
};

// The menu bar's text in the window system's menu syntax; empty when there is no such menu.
std::string MenuResourceText(const std::string& name);
// A menu table ("EDITOR_MENUTABLE", "VELQUILL_MENUTABLE"): group ids in menu-bar order.
std::vector<int> MenuTableResource(const std::string& name);
std::vector<PopupData> MenuPopupDataResource();
std::map<int, std::string> MenuHelpDataResource();

}  // namespace vq::ui
