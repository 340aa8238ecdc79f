// A small command line over bk's repository, for stress_test.sh:
//   repository_driver init REPO
//   repository_driver create REPO PATH...
//   repository_driver list REPO             the ids, newest first, one a line
//   repository_driver restore REPO ID TARGET
//   repository_driver prune REPO KEEP_LAST
//   repository_driver verify REPO           the problems found, one a line
// It exits with 0 when the work is done, 3 when another process held the
// lock, 4 when verify found problems, 1 for any other failure, 2 for a wrong
// command line.
#include <iostream>

#include "repository.hpp"

namespace repo = bk::repository;

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::cerr << "usage: repository_driver init|create|list|restore|prune|verify REPO ...\n";
    return 2;
  }
  const std::string& command = args[0];
  const std::filesystem::path repository = args[1];
  repo::Quiet quiet;
  try {
    if (command == "init" && args.size() == 2) {
      repo::init(repository, "zstd", 1024);
    } else if (command == "create" && args.size() > 2) {
      const std::vector<std::filesystem::path> paths(args.begin() + 2, args.end());
      std::cout << repo::create(repository, paths, {}, {}, false, quiet).snapshot.id << "\n";
    } else if (command == "list" && args.size() == 2) {
      for (const repo::Snapshot& snapshot : repo::list(repository, {}, {})) std::cout << snapshot.id << "\n";
    } else if (command == "restore" && args.size() == 4) {
      repo::restore(repository, args[2], args[3], false, false, false, quiet);
    } else if (command == "prune" && args.size() == 3) {
      repo::prune(repository, static_cast<std::uint32_t>(std::stoul(args[2])), {}, {}, false);
    } else if (command == "verify" && args.size() == 2) {
      const std::vector<std::string> problems = repo::verify(repository);
      for (const std::string& problem : problems) std::cout << problem << "\n";
      return problems.empty() ? 0 : 4;
    } else {
      std::cerr << "repository_driver: unknown command line\n";
      return 2;
    }
  } catch (const repo::Failure& failure) {
    std::cerr << "repository_driver: " << failure.kind << ": " << failure.what() << "\n";
    return failure.kind == "Locked" ? 3 : 1;
  }
  return 0;
}
