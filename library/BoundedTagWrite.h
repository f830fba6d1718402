#pragma once

#include "capdev.h"

#include <QString>

// SetMusicTagsInfo of the capdev layer, done in the tag worker (TagWorker.h):
// the same arguments, the same answers, and TAGWORKER_ERR_BOUNDS when the
// worker went beyond a bound on the song's own tags (the file is left as it
// was, as for any write that fails) or TAGWORKER_ERR_NO_WORKER. Why, and the
// worker's notes, go to the log.
//
// Any thread may call it: the writes share one worker, one write at a time.
int SetMusicTagsInfoInWorker(const MusicTagsInfo* tags, const char16_t* source, const char16_t* destination);

// Why a write of a song's tags that ended with `code` (CTagWriter::WriteTags's
// answer: a capdev code, the tag worker's, or the writer's own) was refused,
// for the log.
QString TagWriteFailure(int code);
