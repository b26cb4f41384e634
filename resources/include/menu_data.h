// The menu resources generated from resources/menus.txt at build time: the menu bars in the
// window system's menu syntax, and the data resources "EDITOR_MENUTABLE", "VELQUILL_MENUTABLE",
// "MENU_POPUP_DATA" and "MENU_HELP_DATA" as little-endian 16-bit words.
#pragma once

#include <cstddef>

namespace vq::resources {

struct MenuText {
  const char* name;
  const char* text;
};
struct DataResource {
  const char* name;
  const unsigned char* bytes;
  size_t size;
};

extern const MenuText kMenuTexts[];
extern const size_t kMenuTextCount;
extern const DataResource kMenuData[];
extern const size_t kMenuDataCount;

}  // namespace vq::resources
