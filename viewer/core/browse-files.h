// The browser's file engine, no X: copy, move and delete of whole trees by
// system calls alone (any byte in a name is safe). Nothing is lost on a
// failure: what must be copied is written under a hidden temporary name in
// the destination directory and put in place only when complete; a
// destination the caller agreed to replace goes only then (swapped out in
// one step where the file system can); a moved source is deleted only after
// its copy is in place. Symbolic links are never followed inside a tree: a
// link is copied or deleted as a link.
#pragma once

#include <functional>
#include <string>

// What the engine tells its caller: a message for the status line (the
// texts of the file operations), and a tick per entry (the wait cursor).
struct FileOpHooks {
  std::function<void(const std::string &text)> note;
  std::function<void()> tick;
};

enum {
  FOP_OK = 0,       // done
  FOP_FAILED = -1,  // not done (or only partly, for a delete); source and destination intact
  FOP_EXISTS = -2,  // the destination exists and replace was not asked
  FOP_SELF = -3,    // onto itself, or a directory into itself or below it
};

// Is dst the entry src itself, or (src being a directory) inside it? dst
// need not exist: its nearest existing parent is what counts.
bool FopIntoItself(const std::string &src, const std::string &dst);

// Copies src (file, link, directory tree, device, pipe; a socket is not
// copied) to the path dst. An existing dst is replaced only when replace.
int FopCopy(const std::string &src, const std::string &dst, bool replace, const FileOpHooks &h);

// Moves src to dst: a rename on one file system, else a copy put in place
// and then the source deleted.
int FopMove(const std::string &src, const std::string &dst, bool replace, const FileOpHooks &h);

// Deletes path: a directory with all it holds, anything else (a link
// included) by its own name.
int FopDelete(const std::string &path, const FileOpHooks &h);
