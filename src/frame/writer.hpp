// What the console writes the game's output through, whichever it is: a
// screen (frame_writer.hpp) or a transcript (transcript_writer.hpp), picked
// once from what the output is. The game's calls go in; flush() and
// restore() hand out the bytes for one write, valid until the next call
// that hands out bytes. A writer does no I/O and reads no clock.
#pragma once

#include <string_view>

namespace yq {

class Writer {
  public:
    virtual ~Writer() = default;

    // Text is GBK; a '\n' inside it is a line break.
    virtual void write(std::string_view gbk) = 0;
    virtual void set_attribute(int attribute) = 0;
    virtual void clear() = 0;
    // Everything since the last flush. An empty flush is common (the
    // typewriter's flush after a glyph's first byte) and must send nothing.
    virtual std::string_view flush() = 0;
    // Everything pending, then what gives the output back as it was found,
    // at the end of the run or before a stop. Safe to do more than once.
    virtual std::string_view restore() = 0;
};

} // namespace yq
