// Notes of saves in progress, so that a save cut short (SIGKILL, a crash, a power cut) is found at
// the next start: a leftover temporary file of a normal save is removed (the target is whole,
// old or new), and a leftover restore copy of an in-place save is reported with what to do (the
// target may be half new, half old; the copy holds its old text).
//
// Each note is a small file "<pid>.<n>.save" in $XDG_STATE_HOME/velquill/saves holding three
// lines: the kind ("temporary" or "restore"), the target and the leftover file. The notes are the
// editor's own bookkeeping, written with plain system calls outside the file-system seam, so that
// faults injected into a save count only the save's own calls; a note that cannot be written only
// means the next start will not know about that save.
#pragma once

#include <string>

namespace vq {

enum class SaveNoteKind { kTemporary, kRestore };

// Records that `file` exists beside `target` until the save ends; returns the note's path
// (empty when it could not be written).
std::string SaveJournalBegin(SaveNoteKind kind, const std::string& target, const std::string& file);
// The save ended and cleaned up after itself: the note goes.
void SaveJournalEnd(const std::string& note);
// At start: acts on the notes of editors that are no longer running, with a warning each.
void SaveJournalCheck();

}  // namespace vq
