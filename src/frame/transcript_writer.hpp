// The game's output as a transcript, for a file or a pipe, read later as
// text: the text in the target encoding, LF line ends, and a clear as one
// empty line however many clears come in a row. No sequence at all; a
// transcript with colours (--colours) has the colour sequences too, by the
// same rule as a screen (colours.hpp), and ends with a reset.
#pragma once

#include <string>
#include <string_view>

#include "console/gbk.hpp"
#include "frame/writer.hpp"

namespace yq {

class TranscriptWriter final : public Writer {
  public:
    struct Options {
        GbkDecoder::Target target = GbkDecoder::Target::utf8;
        // Each change of colour before visible text as its colour sequence,
        // and a reset at the end.
        bool colours = false;
    };
    explicit TranscriptWriter(Options options);

    void write(std::string_view gbk) override;
    void set_attribute(int attribute) override;
    void clear() override;
    std::string_view flush() override;
    // Pending text, a glyph the end cut off in two as U+FFFD, and with
    // colours a reset.
    std::string_view restore() override;

  private:
    std::string_view hand_out();

    bool colours_;
    GbkDecoder decoder_;
    int attribute_ = 7; // what the game last asked for
    int shown_ = -1;    // the colour told last (with colours)
    // Where the next clear starts: at a line's start, or right after a
    // clear (nothing written since).
    bool at_line_start_ = true;
    bool cleared_ = false;
    std::string out_;  // bytes not yet handed out
    std::string sent_; // the bytes last handed out
};

} // namespace yq
