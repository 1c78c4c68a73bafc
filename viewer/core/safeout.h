// Safe output files (safeout.cpp), with no display: every writer's one
// route to a file. The save dialog's OpenOutFile/CloseOutFile add the
// questions, notices and "!command" names on top.
#pragma once

#include <cstdio>

// Opens a new file in the directory of target (symbolic links of this user
// or root followed; another user's link refused with EPERM, in any
// folder), created exclusively, with target's permission bits (or 0666 less the
// umask); devices and pipes are opened in place. nullptr with errno set.
FILE *OpenSafeOut(const char *target);
// The same with choices for files of the viewer's own (thumbnails, the
// clipboard file) in directories others may write: SAFEOUT_NAME_ITSELF
// replaces whatever the name is (a planted link or fifo is replaced,
// never written through or followed); SAFEOUT_NO_SYNC skips the sync of
// small files that are made again at will. mode >= 0 gives the new file's
// permission bits.
enum : unsigned { SAFEOUT_NAME_ITSELF = 1, SAFEOUT_NO_SYNC = 2 };
FILE *OpenSafeOutAs(const char *target, int mode, unsigned flags);
// true when OpenSafeOut would refuse target for another user's link: the
// save dialog asks no overwrite question for a file it will not write.
bool SafeOutRefuses(const char *target);
// Why the last open failed with err, as a notice says it: strerror's text,
// or the refused link.
const char *SafeOutReason(int err);
// OpenSafeOutAs with SAFEOUT_NAME_ITSELF for the plain name in the directory
// open as dirfd: every step is made relative to that descriptor, so no later
// lookup of the directory's path can be led elsewhere. The stream keeps its
// own copy of the descriptor.
FILE *OpenSafeOutAt(int dirfd, const char *name, int mode, unsigned flags);
// Finishes a stream of OpenSafeOut: when failed is 0, flushes, syncs and
// renames the new file over the target; otherwise, or when any of that
// fails, removes the new file and leaves the target untouched. Devices and
// pipes are only closed. 0 when the target now holds the new content, -1
// with errno set (EBADF for a stream OpenSafeOut did not open).
int CloseSafeOut(FILE *fp, int failed);
