/*
 * Turns the pugixml nodes of a generation into its plain data: the head with creator and process,
 * and the path, hashes and folder hash of single entries. Elements that must be there go through
 * required_child(), and whatever is refused ends in fail(), so callers see a
 * GenerationFormatError. The views handed out point into the tree and last only as long as its
 * nodes do. The head also settles whether unmarked paths are in the percent form, which callers
 * need before they can decode an entry's text with path_of_entry().
 */
#include "mhl/generation_nodes.hpp"

#include <charconv>
#include <cstdint>
#include <string>

#include "mhl/path_encoding.hpp"

namespace sorvane::mhl {
namespace {

[[noreturn]] void fail(const std::string& reason) { throw GenerationFormatError(reason); }

// Only the element's presence is checked: an empty <hostname/> passes and reads as an empty text.
pugi::xml_node required_child(pugi::xml_node parent, const char* name) {
  pugi::xml_node child = parent.child(name);
  if (!child) fail(std::string("<") + parent.name() + "> has no <" + name + ">");
  return child;
}

// An attribute that is there but empty gives an empty string, not none.
std::optional<std::string> optional_attribute(pugi::xml_node node, const char* name) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return std::nullopt;
  return std::string(attribute.value());
}

std::optional<HashAction> action_of(std::string_view word) {
  for (const HashAction action : {HashAction::original, HashAction::verified, HashAction::failed}) {
    if (action_name(action) == word) return action;
  }
  return std::nullopt;
}

CreatorInfo read_creator_info(pugi::xml_node node) {
  CreatorInfo creator;
  creator.creation_date = required_child(node, "creationdate").text().get();
  creator.hostname = required_child(node, "hostname").text().get();
  const pugi::xml_node tool = required_child(node, "tool");
  creator.tool_name = tool.text().get();
  creator.tool_version = tool.attribute("version").value();
  if (const pugi::xml_node comment = node.child("comment")) creator.comment = comment.text().get();
  return creator;
}

// The element of this program's namespace named mark inside node's <metadata>.
pugi::xml_node sorvane_mark(pugi::xml_node node, const char* mark) {
  for (pugi::xml_node metadata : node.children("metadata")) {
    const pugi::xml_node found = metadata.child(mark);
    // The xmlns must stand on the element itself, since pugixml resolves no namespaces; a mark
    // that inherits it or uses a prefix is not found. Without such a child, found is a null node
    // and its attribute reads as empty.
    if (std::string_view(found.attribute("xmlns").value()) == SORVANE_NAMESPACE) return found;
  }
  return {};
}

ProcessInfo read_process_info(pugi::xml_node node) {
  ProcessInfo process;
  const std::string_view word = required_child(node, "process").text().get();
  if (word == process_name(Process::transfer)) {
    process.process = Process::transfer;
  } else if (word == process_name(Process::in_place)) {
    process.process = Process::in_place;
  } else {
    fail("unknown process \"" + std::string(word) + "\"");
  }
  if (const pugi::xml_node roothash = node.child("roothash")) {
    // Stays without a value when <roothash> has no known format in both of its parts.
    process.root_hash = read_folder_hash(roothash);
  }
  // Without an <ignore> the child is a null node, whose range of patterns is empty.
  for (pugi::xml_node pattern : node.child("ignore").children("pattern")) {
    process.ignore_patterns.emplace_back(pattern.text().get());
  }
  return process;
}

// A size the entry gives, or none when it gives none.
std::optional<std::uint64_t> read_size(pugi::xml_node path) {
  const pugi::xml_attribute attribute = path.attribute("size");
  if (!attribute) return std::nullopt;
  const std::string_view text = attribute.value();
  std::uint64_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  // The whole text must be one unsigned decimal number: "12a" stops before its end, "-1" does not
  // parse, and 18446744073709551616 is out of range for 64 bits. "0" is a size of zero, which is
  // not the same as none.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    fail("bad size \"" + std::string(text) + "\" of " + path.text().get());
  }
  return size;
}

}  // namespace

Generation read_hashlist_head(pugi::xml_node hashlist) {
  if (std::string_view(hashlist.name()) != "hashlist" ||
      std::string_view(hashlist.attribute("xmlns").value()) != HASHLIST_NAMESPACE) {
    fail("the root element is not <hashlist xmlns=\"urn:ASC:MHL:v2.0\">");
  }
  if (std::string_view(hashlist.attribute("version").value()) != "2.0") {
    fail("hashlist version is not 2.0");
  }
  Generation generation;
  generation.creator = read_creator_info(required_child(hashlist, "creatorinfo"));
  generation.process = read_process_info(required_child(hashlist, "processinfo"));
  const pugi::xml_node names = sorvane_mark(hashlist, NAMES_MARK);
  // True only for a generation that carries this program's default tool name and lacks the as-is
  // mark. One by another tool is never of the earlier form, so there only the entry's own mark
  // makes a path the percent form.
  generation.earlier_form = generation.creator.tool_name == CreatorInfo().tool_name &&
                            std::string_view(names.text().get()) != NAMES_AS_IS;
  return generation;
}

EntryPath entry_path(pugi::xml_node entry) {
  const pugi::xml_node path = required_child(entry, "path");
  return {path, path.text().get(), static_cast<bool>(sorvane_mark(entry, PERCENT_PATH_MARK))};
}

// Refuses an empty path and reports a bad encoding as a GenerationFormatError. It does not check
// whether the path leaves the project folder; that is left to the caller.
std::filesystem::path path_of_entry(std::string_view kind, std::string_view text,
                                    bool percent_form) {
  try {
    std::filesystem::path relative = path_of_text(text, percent_form);
    if (relative.empty()) fail("<" + std::string(kind) + "> with an empty <path>");
    return relative;
  } catch (const PathEncodingError& error) {
    fail(std::string("path: ") + error.what());
  }
}

void read_hash_fields(pugi::xml_node entry, pugi::xml_node path, HashEntry& out) {
  out.size = read_size(path);
  out.last_modification_date = optional_attribute(path, "lastmodificationdate");
  // out may still hold the entry before, as the reader reuses one HashEntry, so each field but the
  // path is set anew here.
  out.hashes.clear();
  for (pugi::xml_node child : entry.children()) {
    const auto format = format_of_element(child.name());
    if (!format) continue;
    const std::string_view word = child.attribute("action").value();
    // A missing or empty action counts as original; any other word that action_of() does not know
    // refuses the entry.
    const auto action = word.empty() ? std::optional(HashAction::original) : action_of(word);
    if (!action) fail("unknown action \"" + std::string(word) + "\" of " + path.text().get());
    out.hashes.push_back(
        {*format, child.text().get(), *action, optional_attribute(child, "hashdate")});
  }
}

std::optional<FolderHash> read_folder_hash(pugi::xml_node node) {
  const pugi::xml_node structure = required_child(node, "structure");
  for (pugi::xml_node content : required_child(node, "content").children()) {
    const auto format = format_of_element(content.name());
    if (!format) continue;
    // The order of <content> decides: if it lists formats A, B and <structure> holds only B, the
    // result is B. With no format in common there is no hash, and the reader's finish() drops that
    // folder.
    if (const pugi::xml_node same = structure.child(content.name())) {
      return FolderHash{*format, content.text().get(), same.text().get(),
                        optional_attribute(content, "hashdate")};
    }
  }
  return std::nullopt;
}

}  // namespace sorvane::mhl
