// The file-name prompt with completion on Tab (the file commands' prompt seam).
#pragma once

#include <string>
#include <vector>

namespace vq::ui {

// The names in the directory part of `response` that start with its last part, sorted, a
// directory with a '/' after it; `directory` receives the directory part as typed.
std::vector<std::string> FileNameMatches(const std::string& response, std::string* directory);

// The completer of the file prompt: the first match for the first Tab, the next for each further
// Tab in a row (`repeat`), round again; the response unchanged without a match.
std::string CompleteFileName(const std::string& response, int repeat);

// Prompts for a file name on the message line with the history list `history`; a new string
// (StrFree), or null when cancelled.
char* FilePrompt(const char* prompt, const char* history);

}  // namespace vq::ui
