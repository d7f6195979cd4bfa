// Translates a chunk's lines on whatever thread runs it, each result kept
// in the chunk with where each line's results end.
#pragma once

#include "convert/chunk.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

// composer: the target, when it shows log lines as messages that may be
// put together here; encodesNotices: it takes notices' glyphs encoded.
// Translation stops at the first line that fails: nothing after it counts.
void translateChunk(Chunk& chunk, const TranslationTarget* composer, bool encodesNotices);

}  // namespace vel2lis
