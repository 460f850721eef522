#include "mhl/generation.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>

#include "mhl/path_encoding.hpp"

namespace sorvane::mhl {
namespace {

constexpr const char* HASHLIST_NAMESPACE = "urn:ASC:MHL:v2.0";

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

void add_text(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

void add_hash_value(pugi::xml_node parent, const HashValue& value, bool with_action) {
  pugi::xml_node node = parent.append_child(std::string(element_name(value.format)).c_str());
  if (with_action) node.append_attribute("action") = std::string(action_name(value.action)).c_str();
  if (value.hash_date) node.append_attribute("hashdate") = value.hash_date->c_str();
  node.text().set(value.hex.c_str());
}

void add_creator_info(pugi::xml_node hashlist, const CreatorInfo& creator) {
  pugi::xml_node node = hashlist.append_child("creatorinfo");
  add_text(node, "creationdate", creator.creation_date);
  add_text(node, "hostname", creator.hostname);
  pugi::xml_node tool = node.append_child("tool");
  tool.append_attribute("version") = creator.tool_version.c_str();
  tool.text().set(creator.tool_name.c_str());
  if (creator.comment) add_text(node, "comment", *creator.comment);
}

void add_process_info(pugi::xml_node hashlist, const ProcessInfo& process) {
  pugi::xml_node node = hashlist.append_child("processinfo");
  add_text(node, "process", std::string(process_name(process.process)));
  if (process.root_hash) {
    const RootHash& root = *process.root_hash;
    pugi::xml_node roothash = node.append_child("roothash");
    add_hash_value(roothash.append_child("content"),
                   {root.format, root.content, HashAction::original, root.hash_date}, false);
    add_hash_value(roothash.append_child("structure"),
                   {root.format, root.structure, HashAction::original, root.hash_date}, false);
  }
  if (!process.ignore_patterns.empty()) {
    pugi::xml_node ignore = node.append_child("ignore");
    for (const std::string& pattern : process.ignore_patterns) add_text(ignore, "pattern", pattern);
  }
}

void add_hash_entry(pugi::xml_node hashes, const HashEntry& entry) {
  pugi::xml_node node = hashes.append_child("hash");
  pugi::xml_node path = node.append_child("path");
  path.append_attribute("size") = static_cast<unsigned long long>(entry.size);
  if (entry.last_modification_date) {
    path.append_attribute("lastmodificationdate") = entry.last_modification_date->c_str();
  }
  path.text().set(encode_path(entry.path).c_str());
  if (std::ranges::is_sorted(entry.hashes, {}, &HashValue::format)) {
    for (const HashValue& value : entry.hashes) add_hash_value(node, value, true);
    return;
  }
  std::vector<HashValue> values = entry.hashes;
  std::ranges::stable_sort(values, {}, &HashValue::format);
  for (const HashValue& value : values) add_hash_value(node, value, true);
}

// ---- reading ----

[[noreturn]] void fail(const std::string& reason) { throw GenerationFormatError(reason); }

pugi::xml_node required_child(pugi::xml_node parent, const char* name) {
  pugi::xml_node child = parent.child(name);
  if (!child) fail(std::string("<") + parent.name() + "> has no <" + name + ">");
  return child;
}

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

// The first hash of a known format inside a <content> or <structure> element.
std::optional<HashValue> first_hash_value(pugi::xml_node container) {
  for (pugi::xml_node child : container.children()) {
    if (const auto format = format_of_element(child.name())) {
      return HashValue{*format, child.text().get(), HashAction::original,
                       optional_attribute(child, "hashdate")};
    }
  }
  return std::nullopt;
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
    const auto content = first_hash_value(required_child(roothash, "content"));
    const auto structure = first_hash_value(required_child(roothash, "structure"));
    if (content && structure) {
      process.root_hash =
          RootHash{content->format, content->hex, structure->hex, content->hash_date};
    }
  }
  for (pugi::xml_node pattern : node.child("ignore").children("pattern")) {
    process.ignore_patterns.emplace_back(pattern.text().get());
  }
  return process;
}

std::uint64_t read_size(pugi::xml_node path) {
  const std::string_view text = path.attribute("size").value();
  std::uint64_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    fail("bad size \"" + std::string(text) + "\" of " + path.text().get());
  }
  return size;
}

HashEntry read_hash_entry(pugi::xml_node node) {
  HashEntry entry;
  const pugi::xml_node path = required_child(node, "path");
  try {
    entry.path = decode_path(path.text().get());
  } catch (const PathEncodingError& error) {
    fail(std::string("path: ") + error.what());
  }
  entry.size = read_size(path);
  entry.last_modification_date = optional_attribute(path, "lastmodificationdate");
  for (pugi::xml_node child : node.children()) {
    const auto format = format_of_element(child.name());
    if (!format) continue;
    const std::string_view word = child.attribute("action").value();
    const auto action = word.empty() ? std::optional(HashAction::original) : action_of(word);
    if (!action) fail("unknown action \"" + std::string(word) + "\" of " + path.text().get());
    entry.hashes.push_back(
        {*format, child.text().get(), *action, optional_attribute(child, "hashdate")});
  }
  return entry;
}

}  // namespace

std::string_view process_name(Process process) {
  return process == Process::transfer ? "transfer" : "in-place";
}

std::string_view action_name(HashAction action) {
  switch (action) {
    case HashAction::original:
      return "original";
    case HashAction::verified:
      return "verified";
    case HashAction::failed:
      return "failed";
  }
  return "";
}

// The document is printed in parts, so that a list of many thousand files never
// sits in memory as one tree: the fixed markup around <hashes>, creatorinfo and
// processinfo, then each <hash> built in a scratch document and printed at its
// depth. The bytes are those one document holding everything would give.
std::string generation_xml(const Generation& generation) {
  constexpr const char* INDENT = "  ";
  constexpr unsigned FORMAT = pugi::format_default;
  StringWriter out;
  out.text.reserve(1024 + generation.hashes.size() * 200);
  out.text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out.text += std::string("<hashlist version=\"2.0\" xmlns=\"") + HASHLIST_NAMESPACE + "\">\n";

  pugi::xml_document head;
  add_creator_info(head, generation.creator);
  add_process_info(head, generation.process);
  for (const pugi::xml_node part : head.children()) {
    part.print(out, INDENT, FORMAT, pugi::encoding_utf8, 1);
  }

  if (generation.hashes.empty()) {
    out.text += "  <hashes />\n";
  } else {
    out.text += "  <hashes>\n";
    pugi::xml_document scratch;
    for (const HashEntry& entry : generation.hashes) {
      scratch.reset();
      add_hash_entry(scratch, entry);
      scratch.first_child().print(out, INDENT, FORMAT, pugi::encoding_utf8, 2);
    }
    out.text += "  </hashes>\n";
  }
  out.text += "</hashlist>\n";
  return std::move(out.text);
}

Generation read_generation_xml(std::string_view document_text) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(
      document_text.data(), document_text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    fail(std::string("not well-formed XML: ") + parsed.description() + " at byte " +
         std::to_string(parsed.offset));
  }
  const pugi::xml_node hashlist = document.document_element();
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
  for (pugi::xml_node hash : hashlist.child("hashes").children("hash")) {
    generation.hashes.push_back(read_hash_entry(hash));
  }
  return generation;
}

}  // namespace sorvane::mhl
