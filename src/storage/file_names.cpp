// File-name expansion (the language of backup specifications) and the exported path normaliser.
#include "storage/file_names.h"

#include <cstring>

#include "platform/path.h"
#include "util/str.h"
#include "velquill/files.h"

namespace vq {

NameParts SplitName(std::string_view name) {
  NameParts parts;
  parts.end = name.size();
  const size_t slash = name.rfind('/');
  parts.nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  // A dot that starts the name part marks a hidden file, not an extension: ".profile" has none.
  parts.extStart = dot != std::string_view::npos && dot > parts.nameStart ? dot : parts.end;
  return parts;
}

size_t TempNameStem(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  if (nameStart >= path.size()) return path.size();
  const size_t dot = path.find('.', nameStart + 1);
  return dot == std::string_view::npos ? path.size() : dot;
}

namespace {

// Walks a component through a template: '?' takes the component's character at that position,
// or the filler's once the component is exhausted; when both are exhausted the walk ends. Any
// other character is copied and still uses up the component's character at its position.
std::string ApplyTemplate(std::string_view component, std::string_view tmpl) {
  std::string_view filler;
  if (const size_t bar = tmpl.find('|'); bar != std::string_view::npos) {
    filler = tmpl.substr(bar + 1);
    tmpl = tmpl.substr(0, bar);
  }
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '?') {
      out += tmpl[i];
    } else if (i < component.size()) {
      out += component[i];
    } else if (i < filler.size()) {
      out += filler[i];
    } else {
      break;
    }
  }
  return out;
}

}  // namespace

std::string TransformName(std::string_view name, std::string_view format) {
  const NameParts p = SplitName(name);
  const auto piece = [&](size_t from, size_t to) { return name.substr(from, to - from); };
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 == format.size()) {  // a '%' that ends the format stands for itself
      out += '%';
      break;
    }
    const char directive = format[++i];
    switch (directive) {
      case 'v':  // no drives on this system
        break;
      case 'p':
        out += piece(0, p.nameStart);
        break;
      case 'd':
        // Without its trailing separator, except for the root, which is the separator alone.
        out += piece(0, p.nameStart > 1 ? p.nameStart - 1 : p.nameStart);
        break;
      case 'r':
        out += piece(p.nameStart, p.extStart);
        break;
      case 'e':
        out += piece(p.extStart, p.end);
        break;
      case 'f':
        out += piece(p.nameStart, p.end);
        break;
      case 'b':
        out += piece(0, p.extStart);
        break;
      case '{': {
        const size_t close = format.find('}', i + 1);
        const char kind =
            close != std::string_view::npos && close + 1 < format.size() ? format[close + 1] : '\0';
        if (kind != 'r' && kind != 'e') {
          out += '{';  // not a template: the brace is text and expansion goes on behind it
          break;
        }
        const std::string_view tmpl = format.substr(i + 1, close - i - 1);
        if (kind == 'r') {
          out += ApplyTemplate(piece(p.nameStart, p.extStart), tmpl);
        } else {
          const std::string_view ext = piece(p.extStart, p.end);
          out += '.';
          out += ApplyTemplate(ext.empty() ? ext : ext.substr(1), tmpl);
        }
        i = close + 1;
        break;
      }
      default:  // "%%" and any other character stand for the character
        out += directive;
    }
  }
  return out;
}

}  // namespace vq

char* TransformFilename(const char* fileName, const char* format) {
  if (format == nullptr || *format == '\0') return StrNew("");
  const std::string out = vq::TransformName(fileName ? fileName : "", format);
  return StrNNew(out.data(), static_cast<int>(out.size()));
}

char* StrNormalizePath(const char* path) {
  if (path == nullptr) return nullptr;
  const std::optional<std::string> normal = vq::NormalizePath(path);
  if (!normal) return nullptr;
  return StrNNew(normal->data(), static_cast<int>(normal->size()));
}

namespace vq {
namespace {
std::string g_saveTempDir;  // empty: a save writes its temporary file next to the target
}
const std::string& SaveTempDir() {
  return g_saveTempDir;
}
}  // namespace vq

const char* BufSetTempDir(const char* directory) {
  vq::g_saveTempDir = directory ? directory : "";
  return vq::g_saveTempDir.empty() ? nullptr : vq::g_saveTempDir.c_str();
}
