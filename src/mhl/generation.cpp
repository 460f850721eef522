/*
 * Turns a Generation into XML text, handed to a TextSink in pieces. The add_ functions each build
 * a small pugixml tree, and write_document() prints these trees in the order of the format. The
 * two write_generation_xml() overloads share it and differ in the source of the <hash> entries:
 * structures that a HashEntryPrinter prints, or text printed beforehand. generation_xml() collects
 * the pieces into one string.
 */
#include "mhl/generation.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <utility>

#include "mhl/generation_nodes.hpp"
#include "mhl/path_encoding.hpp"

namespace sorvane::mhl {
namespace {

// Passes pugixml's output on to a TextSink. The sink is held by reference and must outlive the
// writer; the piece it gets points into pugixml's buffer, so a sink that keeps the text must copy
// it.
struct SinkWriter : pugi::xml_writer {
  explicit SinkWriter(const TextSink& sink) : sink(sink) {}
  void write(const void* data, std::size_t size) override {
    sink(std::string_view(static_cast<const char*>(data), size));
  }
  const TextSink& sink;
};

void add_text(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

void add_hash_value(pugi::xml_node parent, const HashValue& value, bool with_action) {
  pugi::xml_node node = parent.append_child(std::string(element_name(value.format)).c_str());
  // action_name() gives a view, which need not end in a zero byte, so a string is made for
  // pugixml, which copies it before the temporary goes.
  if (with_action) node.append_attribute("action") = std::string(action_name(value.action)).c_str();
  if (value.hash_date) node.append_attribute("hashdate") = value.hash_date->c_str();
  node.text().set(value.value.c_str());
}

// The action passed here is a filler for HashValue: with_action is false, so folder hashes are
// written without one.
void add_folder_hash(pugi::xml_node parent, const FolderHash& hash) {
  add_hash_value(parent.append_child("content"),
                 {hash.format, hash.content, HashAction::original, hash.hash_date}, false);
  add_hash_value(parent.append_child("structure"),
                 {hash.format, hash.structure, HashAction::original, hash.hash_date}, false);
}

// <path> with the path's text; an entry in the percent form gets its mark.
pugi::xml_node add_path(pugi::xml_node entry, const std::filesystem::path& relative,
                        bool& percent_form) {
  pugi::xml_node node = entry.append_child("path");
  const PathText text = path_text(relative);
  node.text().set(text.text.c_str());
  // The mark is left to the caller because <metadata> comes after the hashes, which are not there
  // yet.
  percent_form = text.percent_form;
  return node;
}

// Appends a new <metadata> at each call, so an entry gets one call at most. A null text leaves the
// mark an empty element.
void add_sorvane_mark(pugi::xml_node entry, const char* mark, const char* text) {
  pugi::xml_node node = entry.append_child("metadata").append_child(mark);
  node.append_attribute("xmlns") = SORVANE_NAMESPACE;
  if (text != nullptr) node.text().set(text);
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
  if (process.root_hash) add_folder_hash(node.append_child("roothash"), *process.root_hash);
  if (!process.ignore_patterns.empty()) {
    pugi::xml_node ignore = node.append_child("ignore");
    for (const std::string& pattern : process.ignore_patterns) add_text(ignore, "pattern", pattern);
  }
}

void add_hash_entry(pugi::xml_node hashes, const HashEntry& entry) {
  pugi::xml_node node = hashes.append_child("hash");
  bool percent_form = false;
  pugi::xml_node path = add_path(node, entry.path, percent_form);
  // A size of 0 is written as "0"; the attribute is left out when there is no size.
  if (entry.size) path.append_attribute("size") = static_cast<unsigned long long>(*entry.size);
  if (entry.last_modification_date) {
    path.append_attribute("lastmodificationdate") = entry.last_modification_date->c_str();
  }
  // Hashes already in format order are written without a copy. Otherwise a copy is sorted, as the
  // entry is const, and the stable sort keeps values of one format in their given order: B, A1, A2
  // is written A1, A2, B.
  if (std::ranges::is_sorted(entry.hashes, {}, &HashValue::format)) {
    for (const HashValue& value : entry.hashes) add_hash_value(node, value, true);
  } else {
    std::vector<HashValue> values = entry.hashes;
    std::ranges::stable_sort(values, {}, &HashValue::format);
    for (const HashValue& value : values) add_hash_value(node, value, true);
  }
  if (percent_form) add_sorvane_mark(node, PERCENT_PATH_MARK, nullptr);
}

void add_directory_entry(pugi::xml_node hashes, const DirectoryEntry& entry) {
  pugi::xml_node node = hashes.append_child("directoryhash");
  bool percent_form = false;
  add_path(node, entry.path, percent_form);
  add_folder_hash(node, entry.hash);
  if (percent_form) add_sorvane_mark(node, PERCENT_PATH_MARK, nullptr);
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
  // Reached just by a value outside the enumeration.
  return "";
}

// Defined here so that the header needs no pugixml.
struct HashEntryPrinter::Scratch {
  pugi::xml_document document;
};

HashEntryPrinter::HashEntryPrinter() : scratch_(std::make_unique<Scratch>()) {}
// The destructor and the moves are defaulted here, where Scratch is complete, as unique_ptr needs.
// A printer that was moved from has no scratch document and must not print until it is assigned
// another.
HashEntryPrinter::~HashEntryPrinter() = default;
HashEntryPrinter::HashEntryPrinter(HashEntryPrinter&&) noexcept = default;
HashEntryPrinter& HashEntryPrinter::operator=(HashEntryPrinter&&) noexcept = default;

void HashEntryPrinter::print(const HashEntry& entry, const TextSink& out) {
  SinkWriter writer(out);
  // Dropping the previous entry leaves the new one as first_child() and keeps one entry's tree in
  // memory at a time.
  scratch_->document.reset();
  add_hash_entry(scratch_->document, entry);
  scratch_->document.first_child().print(writer, "  ", pugi::format_default, pugi::encoding_utf8,
                                         2);
}

namespace {

// The document is printed in parts, so that a list of many thousand files never
// sits in memory as one tree: the fixed markup around <hashes>, creatorinfo and
// processinfo, then each <hash> built in a scratch document and printed at its
// depth (by hash_entries, which calls open before its first entry). The bytes are
// those one document holding everything would give.
void write_document(const Generation& generation, const TextSink& out,
                    const std::function<void(const std::function<void()>& open)>& hash_entries) {
  constexpr const char* INDENT = "  ";
  constexpr unsigned FORMAT = pugi::format_default;
  SinkWriter writer(out);
  // The declaration and the <hashlist> tags are written by hand, since no single tree holds the
  // whole document; printing a node adds no declaration.
  out("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  out(std::string("<hashlist version=\"2.0\" xmlns=\"") + HASHLIST_NAMESPACE + "\">\n");

  pugi::xml_document head;
  add_creator_info(head, generation.creator);
  add_process_info(head, generation.process);
  for (const pugi::xml_node part : head.children()) {
    part.print(writer, INDENT, FORMAT, pugi::encoding_utf8, 1);
  }

  // <hashes> holds at least one entry when it is there at all: it is opened
  // before the first one.
  bool hashes_open = false;
  // The exchange sets the flag and gives its old value, so the first call writes the tag and later
  // ones do nothing.
  const std::function<void()> open = [&] {
    if (!std::exchange(hashes_open, true)) out("  <hashes>\n");
  };
  // Must run before the loop over the folders: files come first inside <hashes>.
  hash_entries(open);
  pugi::xml_document scratch;
  for (const DirectoryEntry& entry : generation.directories) {
    open();
    scratch.reset();
    add_directory_entry(scratch, entry);
    scratch.first_child().print(writer, INDENT, FORMAT, pugi::encoding_utf8, 2);
  }
  // Without a file or a folder, neither tag is written.
  if (hashes_open) out("  </hashes>\n");

  pugi::xml_document tail;
  add_sorvane_mark(tail, NAMES_MARK, NAMES_AS_IS);
  tail.first_child().print(writer, INDENT, FORMAT, pugi::encoding_utf8, 1);
  out("</hashlist>\n");
}

}  // namespace

void write_generation_xml(const Generation& generation, const EachHashEntry& more,
                          const TextSink& out) {
  write_document(generation, out, [&](const std::function<void()>& open) {
    HashEntryPrinter printer;
    const auto print_hash = [&](const HashEntry& entry) {
      open();
      printer.print(entry, out);
    };
    for (const HashEntry& entry : generation.hashes) print_hash(entry);
    // An empty function means no further entries, as generation_xml() passes it.
    if (more) more(print_hash);
  });
}

void write_generation_xml(const Generation& generation, bool has_entries,
                          const EachEntryText& entries, const TextSink& out) {
  write_document(generation, out, [&](const std::function<void()>& open) {
    // The text arrives in pieces of unknown number, so the caller says beforehand whether <hashes>
    // is to be opened.
    if (!has_entries) return;
    open();
    // The text goes out unchanged, so it must already be indented for depth 2, as HashEntryPrinter
    // does. Entries in generation.hashes are not written by this overload.
    entries(out);
  });
}

std::string generation_xml(const Generation& generation) {
  std::string text;
  // An estimate that saves regrowth, not a limit: 10 entries reserve 3,024 bytes.
  text.reserve(1024 + generation.hashes.size() * 200);
  write_generation_xml(generation, {}, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace sorvane::mhl
