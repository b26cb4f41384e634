// Reads the generated menu resources (resources/menus.txt) into tables.
#include "ui/menu_resources.h"

#include <cstring>

#include "menu_data.h"

namespace vq::ui {

namespace {

// Linear search by exact name over the generated data table; returns null when no entry matches,
// and each caller then returns an empty result.
const resources::DataResource* FindData(const std::string& name) {
  for (size_t i = 0; i < resources::kMenuDataCount; ++i)
    if (name == resources::kMenuData[i].name) return &resources::kMenuData[i];
  return nullptr;
}

// Little-endian words with a bounds check: reading past the end gives false.
struct WordReader {
  const unsigned char* bytes;
  size_t size;
  size_t at = 0;
  bool Next(int* out) {
    // Two more bytes must remain. With 3 bytes left at `at` == 2, 2 + 2 > 3, so the read fails and
    // `at` stays put.
    if (at + 2 > size) return false;
    *out = bytes[at] | (bytes[at + 1] << 8);
    at += 2;
    return true;
  }
};

}  // namespace

std::string MenuResourceText(const std::string& name) {
  for (size_t i = 0; i < resources::kMenuTextCount; ++i)
    if (name == resources::kMenuTexts[i].name) return resources::kMenuTexts[i].text;
  return {};
}

// A leading word gives the id count. A short resource yields only the ids it holds: a count of 3
// followed by two words gives two ids.
std::vector<int> MenuTableResource(const std::string& name) {
  std::vector<int> out;
  const resources::DataResource* d = FindData(name);
  if (!d) return out;
  WordReader r{d->bytes, d->size};
  int count = 0, id = 0;
  if (!r.Next(&count)) return out;
  while (count-- > 0 && r.Next(&id)) out.push_back(id);
  return out;
}

std::vector<PopupData> MenuPopupDataResource() {
  std::vector<PopupData> out;
  const resources::DataResource* d = FindData("MENU_POPUP_DATA");
  if (!d) return out;
  WordReader r{d->bytes, d->size};
  int count = 0;
  if (!r.Next(&count)) return out;
  PopupData p;
  while (count-- > 0 && r.Next(&p.parent) && r.Next(&p.position) && r.Next(&p.id)) out.push_back(p);
  return out;
}

std::map<int, std::string> MenuHelpDataResource() {
  std::map<int, std::string> out;
  const resources::DataResource* d = FindData("MENU_HELP_DATA");
  if (!d) return out;
  WordReader r{d->bytes, d->size};
  int id = 0, length = 0;
  // Records are id, byte length, then that many text bytes. No count word is stored, so reading
  // runs until the data ends.
  while (r.Next(&id) && r.Next(&length)) {
    // A zero length, or one that runs past the end, ends the whole table. Entries read before it
    // are kept.
    if (length <= 0 || r.at + static_cast<size_t>(length) > r.size) break;
    const char* text = reinterpret_cast<const char*>(r.bytes + r.at);
    // strnlen stops at the first NUL inside the record, so padding bytes are dropped from the
    // text.
    out[id] = std::string(text, strnlen(text, static_cast<size_t>(length)));
    r.at += static_cast<size_t>(length);
  }
  return out;
}

}  // namespace vq::ui
