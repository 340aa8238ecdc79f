// The one builder of failure messages, for the matcher and for every other
// reader of a command (JSON among them): whatever came from outside is quoted
// or appended through it, shown as the user can read it and so that no
// terminal acts on it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cmdline {

// A failure's message as it is built. What it quotes first is what it is
// about: that part is remembered as the message's mark. Places in a JSON
// document are quoted as JSON pointers ('/arguments/timeout'), or named "the
// top level" for the whole document; the first place named is the failure's
// pointer.
class Message {
 public:
  Message(std::string_view plain) : text_(plain) {}  // NOLINT(google-explicit-constructor)

  // Text of our own: it is not escaped.
  Message& operator+=(std::string_view plain) {
    text_ += plain;
    return *this;
  }
  // Text from outside, unquoted and unmarked, shown as a word is.
  Message& readable(std::string_view text) {
    detail::text::append_readable(text_, text);
    return *this;
  }
  // Input echoed, unquoted and unmarked, shown as a word is: of a long text,
  // the bytes around `at`, where the failure is (the rest marked as cut).
  Message& echo(std::string_view text, std::size_t at) {
    detail::text::append_readable_clipped(text_, text, at);
    return *this;
  }
  // 'word', shown by the rule for words from outside (detail::text::append_readable),
  // and only its start when it is long.
  Message& quote(std::string_view word) {
    text_ += '\'';
    const std::size_t begin = text_.size();
    detail::text::append_readable_clipped(text_, word);
    if (!marked_) mark_ = {begin, text_.size() - begin};
    marked_ = true;
    text_ += '\'';
    return *this;
  }
  // `plain`, then 'word'.
  Message& quote_after(std::string_view plain, std::string_view word) { return (*this += plain).quote(word); }
  // A place in a JSON document, by its pointer ("" for the whole document).
  Message& place(std::string_view pointer) {
    if (!pointer_) pointer_ = std::string(pointer);
    if (pointer.empty()) return *this += "the top level";
    return quote(pointer);
  }

  void into(ParseError& error) && {
    error.message = std::move(text_);
    error.mark = mark_;
    if (pointer_) error.pointer = std::move(pointer_);
  }
  [[nodiscard]] ParseError failure(ParseErrorKind kind) const {
    ParseError error{.kind = kind};
    Message(*this).into(error);
    return error;
  }

 private:
  std::string text_;
  MessageSpan mark_{};
  bool marked_ = false;
  std::optional<std::string> pointer_{};
};

}  // namespace kiv::cmdline
