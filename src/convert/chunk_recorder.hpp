// Translates a chunk's lines on whatever thread runs it, each result kept
// in the chunk with where each line's results end.
#pragma once

#include "convert/chunk.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

// What is kept of each notice, as the target shows them: nothing but the
// once-flags met (it has no screen), the notices, or the notices with the
// glyphs of those that show every time.
enum class NoticeRecording { onceFlags, notices, noticesWithGlyphs };

NoticeRecording noticeRecordingFor(const TranslationTarget& target);

// composer: the target, when it shows log lines as messages that may be
// put together here. Translation stops at the first line that fails:
// nothing after it counts.
void translateChunk(Chunk& chunk, const TranslationTarget* composer, NoticeRecording notices);

}  // namespace vel2lis
