// The compatibility check: copies of kiv's grammar edited as a release might
// edit them, each checked against the baseline of the grammar as it is.
#include "kiv/cmdline/compat.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/root.hpp"
#include "kiv/cmdline/json.hpp"

namespace {

using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;
using Json = nlohmann::ordered_json;

// A deep copy of a command tree that can be edited; root() gives it as
// descriptors again.
class TreeCopy {
 public:
  struct Node {
    CommandDesc desc;
    std::vector<ArgDesc> args;
    std::vector<std::string_view> aliases;
    std::vector<Node> subs;
    std::vector<CommandDesc> sub_descs;
  };

  explicit TreeCopy(const CommandDesc& root) : root_(copy(root)) {}

  const CommandDesc& root() {
    link(root_);
    return root_.desc;
  }

  Node& command(std::initializer_list<std::string_view> path) {
    Node* node = &root_;
    for (const std::string_view name : path) {
      for (Node& sub : node->subs) {
        if (sub.desc.name == name) node = &sub;
      }
    }
    return *node;
  }

  ArgDesc& arg(std::initializer_list<std::string_view> path, std::string_view id) {
    for (ArgDesc& arg : command(path).args) {
      if (arg.id == id) return arg;
    }
    throw std::logic_error("no argument " + std::string(id));
  }

  std::string_view keep(std::string text) { return strings_.emplace_back(std::move(text)); }
  std::span<const std::string_view> keep(std::vector<std::string_view> list) {
    return lists_.emplace_back(std::move(list));
  }

 private:
  static Node copy(const CommandDesc& desc) {
    Node node{desc, {desc.args.begin(), desc.args.end()}, {desc.aliases.begin(), desc.aliases.end()}, {}, {}};
    for (const CommandDesc& sub : desc.subcommands) node.subs.push_back(copy(sub));
    return node;
  }

  static void link(Node& node) {
    node.sub_descs.clear();
    for (Node& sub : node.subs) {
      link(sub);
      node.sub_descs.push_back(sub.desc);
    }
    node.desc.args = node.args;
    node.desc.aliases = node.aliases;
    node.desc.subcommands = node.sub_descs;
  }

  Node root_;
  std::deque<std::string> strings_;
  std::deque<std::vector<std::string_view>> lists_;
};

constexpr CommandDesc kiv_tree = kiv::cli::build_command_tree();

struct Edit {
  std::string_view what;
  void (*apply)(TreeCopy& tree);
  std::string_view change;  // the change expected, by its name; "" for none
  bool breaking;
  bool line;  // a line of the corpus broken by it
};

const Edit edits[] = {
    {"an alias dropped", [](TreeCopy& t) { t.command({"send"}).aliases.clear(); }, "line no longer parses", true, true},
    {"an option renamed",
     [](TreeCopy& t) { t.arg({"send"}, "reply_to").long_name = "reply"; },
     "option renamed",
     true,
     true},
    {"a default changed",
     [](TreeCopy& t) { t.arg({"poll"}, "timeout").default_value = "600"; },
     "default changed",
     true,
     true},
    {"an integer narrowed",
     [](TreeCopy& t) { t.arg({"poll"}, "timeout").kind = kiv::cmdline::ValueKind::U32; },
     "narrower type",
     true,
     true},
    {"a required positional added",
     [](TreeCopy& t) {
       t.command({"whoami"})
           .args.push_back({.id = "name", .value_name = "NAME", .index = 1, .required = true, .help = "Whose"});
     },
     "new required argument",
     true,
     true},
    {"a command removed",
     [](TreeCopy& t) { std::erase_if(t.command({"live"}).subs, [](auto& s) { return s.desc.name == "fork"; }); },
     "command removed",
     true,
     true},
    {"a conflict added",
     [](TreeCopy& t) { t.arg({"send"}, "deferred").conflicts = t.keep(std::vector<std::string_view>{"reply_to"}); },
     "new conflict",
     true,
     true},
    {"a short option dropped",
     [](TreeCopy& t) {
       t.arg({"live", "signoff"}, "message").short_name = '\0';
     },
     "short option removed or changed",
     true,
     true},
    {"an optional argument made required",
     [](TreeCopy& t) { t.arg({"send"}, "from").required = true; },
     "argument now required",
     true,
     true},
    {"an optional flag added",
     [](TreeCopy& t) {
       t.command({"whoami"}).args.push_back({.id = "json", .long_name = "json", .kind = kiv::cmdline::ValueKind::Flag});
     },
     "new optional argument",
     false,
     false},
    {"a command added",
     [](TreeCopy& t) {
       t.command({}).subs.push_back({{.name = "hello", .help = "Say hello"}, {}, {}, {}, {}});
     },
     "new command",
     false,
     false},
    {"an alias added, which changes nothing",
     [](TreeCopy& t) { t.command({"whoami"}).aliases.emplace_back("me"); },
     "",
     false,
     false},
    {"a help text changed",
     [](TreeCopy& t) { t.arg({"poll"}, "timeout").help = "How long to wait"; },
     "help changed",
     false,
     false},
};

Json check(const CommandDesc& now, const std::string& description, const std::string& corpus) {
  return Json::parse(kiv::cmdline::compat_check(now, description, corpus));
}

TEST(Compat, EachEditOfTheGrammarIsClassedAndBreaksALineWhenBreaking) {
  const std::string description = kiv::cmdline::describe_json(kiv_tree);
  const std::string corpus = kiv::cmdline::compat_corpus(kiv_tree);
  ASSERT_FALSE(corpus.empty());
  {
    const Json same = check(kiv_tree, description, corpus);
    EXPECT_EQ(same["changes"], Json::array()) << same.dump(2);
    EXPECT_TRUE(same["passes"].get<bool>());
  }
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    TreeCopy copy(kiv_tree);
    edit.apply(copy);
    const Json report = check(copy.root(), description, corpus);
    ASSERT_FALSE(report.contains("error")) << report.dump();
    EXPECT_EQ(report["breaking"].get<bool>(), edit.breaking) << report.dump(2);
    EXPECT_EQ(report["passes"].get<bool>(), !edit.breaking) << report.dump(2);
    if (edit.change.empty()) {
      for (const Json& change : report["changes"]) EXPECT_NE(change["class"], "breaking") << change.dump();
      continue;
    }
    const Json* found = nullptr;
    for (const Json& change : report["changes"]) {
      if (change["change"] == edit.change) found = &change;
    }
    ASSERT_NE(found, nullptr) << report.dump(2);
    EXPECT_EQ((*found)["class"], edit.breaking ? "breaking" : "compatible");
    EXPECT_EQ(!(*found)["line"].is_null(), edit.line) << found->dump(2);
  }
}

// A default changed where the baseline's description does not show it: the
// replay alone finds the line that now means something else.
TEST(Compat, TheReplayCatchesAChangedDefaultThatNoDescriptionShows) {
  const std::string corpus = kiv::cmdline::compat_corpus(kiv_tree);
  TreeCopy copy(kiv_tree);
  copy.arg({"poll"}, "timeout").default_value = "600";
  const CommandDesc& now = copy.root();
  const Json report = check(now, kiv::cmdline::describe_json(now), corpus);
  ASSERT_EQ(report["changes"].size(), 1U) << report.dump(2);
  const Json& change = report["changes"][0];
  EXPECT_EQ(change["change"], "line parses to another command");
  EXPECT_EQ(change["class"], "breaking");
  EXPECT_EQ(change["line"]["now"]["arguments"]["timeout"], 600);
  EXPECT_EQ(change["line"]["command"]["arguments"]["timeout"], 500);
  EXPECT_FALSE(report["passes"].get<bool>());
}

// A breaking change passes once the major version says so; a widened integer
// is compatible and no line breaks.
TEST(Compat, AMajorVersionAnnouncesABreakAndAWiderTypeIsCompatible) {
  const std::string description = kiv::cmdline::describe_json(kiv_tree);
  const std::string corpus = kiv::cmdline::compat_corpus(kiv_tree);
  TreeCopy copy(kiv_tree);
  copy.command({}).desc.version = "2.0.0";
  std::erase_if(copy.command({}).subs, [](auto& s) { return s.desc.name == "whoami"; });
  const Json raised = check(copy.root(), description, corpus);
  EXPECT_TRUE(raised["breaking"].get<bool>());
  EXPECT_TRUE(raised["passes"].get<bool>());

  // Narrowed in a baseline of its own, then widened back.
  TreeCopy narrow(kiv_tree);
  narrow.arg({"poll"}, "timeout").kind = kiv::cmdline::ValueKind::U32;
  const CommandDesc& old = narrow.root();
  const Json widened = check(kiv_tree, kiv::cmdline::describe_json(old), kiv::cmdline::compat_corpus(old));
  ASSERT_EQ(widened["changes"].size(), 1U) << widened.dump(2);
  EXPECT_EQ(widened["changes"][0]["change"], "wider type");
  EXPECT_EQ(widened["changes"][0]["class"], "compatible");
  EXPECT_TRUE(widened["passes"].get<bool>());
}

// A tree of the test's own: a path and a trailing list, which kiv's own
// commands keep apart.
constexpr ArgDesc copy_args[] = {
    {.id = "source", .value_name = "SOURCE", .index = 1, .kind = kiv::cmdline::ValueKind::Path, .required = true},
    {.id = "rest", .value_name = "REST", .index = 2, .list = true},
};
constexpr CommandDesc copy_commands[] = {{.name = "copy", .help = "Copy", .args = copy_args}};
constexpr CommandDesc tool = {.name = "tool", .version = "3.1.0", .subcommands = copy_commands};

TEST(Compat, APathAndATrailingListOfATreeOfItsOwn) {
  const std::string description = kiv::cmdline::describe_json(tool);
  const std::string corpus = kiv::cmdline::compat_corpus(tool);
  const struct {
    void (*apply)(TreeCopy& tree);
    std::string_view change;
  } rows[] = {
      {[](TreeCopy& t) { t.arg({"copy"}, "rest").list = false; }, "no longer a trailing list"},
      {[](TreeCopy& t) {
         auto& args = t.command({"copy"}).args;
         std::swap(args[0], args[1]);
         args[0].index = 1;
         args[1].index = 2;
         args[1].list = false;
         args[0].list = false;
         args[0].required = true;
       },
       "positional moved"},
      {[](TreeCopy& t) { t.arg({"copy"}, "source").kind = kiv::cmdline::ValueKind::Text; }, "type changed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.change);
    TreeCopy copy(tool);
    row.apply(copy);
    const Json report = check(copy.root(), description, corpus);
    const Json* found = nullptr;
    for (const Json& change : report["changes"]) {
      if (change["change"] == row.change) found = &change;
    }
    ASSERT_NE(found, nullptr) << report.dump(2);
    EXPECT_EQ((*found)["class"], "breaking");
    EXPECT_FALSE((*found)["line"].is_null()) << report.dump(2);
    EXPECT_FALSE(report["passes"].get<bool>());
  }
}

TEST(Compat, ABaselineThatCannotBeReadIsSaidSo) {
  EXPECT_TRUE(check(kiv_tree, "{", "").contains("error"));
  EXPECT_TRUE(check(kiv_tree, kiv::cmdline::describe_json(kiv_tree), "{\"words\": 1}\n").contains("error"));
}

}  // namespace
