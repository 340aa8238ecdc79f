// JSON-RPC 2.0 as the MCP server speaks it: its error codes, the answers it
// writes, and what it reads of a message by the message's text alone (its id,
// the elements of a batch), for messages whose JSON cannot be read whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/json/document.hpp"

namespace kiv::cmdline::mcp::rpc {

using json::Json;

// JSON-RPC's own codes.
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;

// {"jsonrpc": "2.0", "id": id, "error": {"code": code, "message": message}}
Json error(const Json& id, int code, std::string message);
// {"jsonrpc": "2.0", "id": id, "result": result}
Json result(const Json& id, Json result);

// The "id" member of a message's top-level object, found from its text
// without reading the rest, fed in pieces as the text comes: so that a
// message whose JSON fails further on, or that is too long to keep, is still
// answered with its id.
class IdScanner {
 public:
  void feed(std::string_view text);
  // Whether the message names an id.
  [[nodiscard]] bool present() const { return ids_ > 0; }
  // The text of the id, when it is given once as a string or a number;
  // empty otherwise.
  [[nodiscard]] std::string_view id_text() const;
  // The id as id_value reads it.
  [[nodiscard]] Json id() const;

 private:
  void step(char c);

  std::size_t depth_ = 0;
  bool started_ = false;  // the first byte that is not blank has come
  bool in_string_ = false;
  bool escaped_ = false;
  bool name_next_ = false;  // at the top level: the next string names a member
  bool in_name_ = false;
  std::string name_;      // the member's name, its first three bytes
  bool id_next_ = false;  // the value of "id" comes next
  bool in_string_id_ = false;
  bool in_number_id_ = false;
  std::string token_;  // the id's text
  int ids_ = 0;
  bool readable_ = true;
};

// An id from its text: a string or an integer, as the message wrote it;
// null for anything else, or for text that cannot be read.
Json id_value(std::string_view text);

// The id of the message that `text` holds (IdScanner over the whole).
IdScanner scan_id(std::string_view text);

// The texts of the elements of a batch, when `text` holds a JSON array whose
// brackets and strings close; each element may still be malformed.
std::optional<std::vector<std::string_view>> batch_elements(std::string_view text);

}  // namespace kiv::cmdline::mcp::rpc
