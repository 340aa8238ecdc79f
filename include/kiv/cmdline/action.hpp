// What a command does: an action, a function of the typed command and a
// context, reached the same from every door (the command line, a JSON call on
// standard input, a tool call over the Model Context Protocol). The program
// layer parses; the action works; its result goes out as text for people,
// as JSON for programs, as a tool's structured content for agents.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kiv::cmdline {

// A JSON value as an action builds its result: null, a boolean, a number, a
// string (UTF-8 text), an array or an object (members in their order).
class Value {
 public:
  struct Member;
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;
  using Data = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object>;

  // Implicit, so that a value is written as what it holds: {{"id", id}, {"files", 3}}.
  // NOLINTBEGIN(google-explicit-constructor)
  Value();
  Value(std::nullptr_t);
  Value(bool flag);
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Value(T number);
  Value(double number);
  Value(std::string text);
  Value(std::string_view text);
  Value(const char* text);
  Value(Array items);
  Value(Object members);
  // NOLINTEND(google-explicit-constructor)
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  [[nodiscard]] const Data& data() const { return data_; }

 private:
  Data data_;
};

struct Value::Member {
  std::string name;
  Value value;
};

// Defined once Member is whole, which the alternatives of Data need.
inline Value::Value() : data_(nullptr) {}
inline Value::Value(std::nullptr_t) : data_(nullptr) {}
inline Value::Value(bool flag) : data_(flag) {}
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Value::Value(T number)
    : data_(std::is_signed_v<T> ? Data(static_cast<std::int64_t>(number)) : Data(static_cast<std::uint64_t>(number))) {}
inline Value::Value(double number) : data_(number) {}
inline Value::Value(std::string text) : data_(std::move(text)) {}
inline Value::Value(std::string_view text) : data_(std::string(text)) {}
inline Value::Value(const char* text) : data_(std::string(text)) {}
inline Value::Value(Array items) : data_(std::move(items)) {}
inline Value::Value(Object members) : data_(std::move(members)) {}
inline Value::Value(const Value& other) = default;
inline Value::Value(Value&& other) noexcept = default;
inline Value& Value::operator=(const Value& other) = default;
inline Value& Value::operator=(Value&& other) noexcept = default;
inline Value::~Value() = default;

// What an action runs with.
class ActionContext {
 public:
  ActionContext() = default;
  ActionContext(const ActionContext&) = delete;
  ActionContext& operator=(const ActionContext&) = delete;
  virtual ~ActionContext() = default;

  // How far long work has come: `done` of `total` (0 when unknown), and what
  // it is doing. On a terminal a line on standard error; over the protocol a
  // progress notification, where the caller asked for them; else nothing.
  virtual void progress(std::uint64_t done, std::uint64_t total, std::string_view message) = 0;
  // Whether the caller asked the action to stop (SIGINT, a cancelled tool
  // call). An action checks between its steps and, when asked, undoes what
  // it began and fails with the kind "Cancelled".
  [[nodiscard]] virtual bool cancelled() const = 0;
  // The body of a command that declares one (CommandInfo::body): standard
  // input, or a tool call's "body" argument; empty for any other command.
  virtual std::string body() = 0;
};

// An action's result: text for people (on standard output) and the same as
// JSON (an object: <NAME>_OUTPUT=json, a tool's structured content).
struct ActionResult {
  std::string text;
  Value data = Value::Object{};
};

// The failure of an action itself (no such snapshot, a file in the way),
// not of its command line: exit status 1, a tool result with isError.
struct ActionFailure {
  std::string kind;  // "NoSuchSnapshot"
  std::string message;
};

using ActionOutcome = std::variant<ActionResult, ActionFailure>;

// The action of a program whose commands parse into V (the variant of the
// root's subcommands, or its root record).
template <class V>
using Action = std::function<ActionOutcome(const V& command, ActionContext& context)>;

}  // namespace kiv::cmdline
