#include "mhl/generation_reader.hpp"

#include <expat.h>

#include <exception>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "mhl/generation_nodes.hpp"
#include "mhl/path_encoding.hpp"
#include "mhl/recorded_files.hpp"

namespace sorvane::mhl {
namespace {

// Builds the tree of the elements kept from parser events: comments and
// processing instructions dropped, text kept as it is, text of white space alone
// kept only as the single child of its element (a path of white space alone is a
// name too), and text on either side of a comment kept as two texts, of which an
// element's text is the first.
class TreeBuilder {
 public:
  // Where the next element goes; an empty node keeps nothing.
  void attach(pugi::xml_node parent) {
    text_.clear();
    current_ = parent;
  }
  bool keeping() const { return static_cast<bool>(current_); }

  void open(const XML_Char* name, const XML_Char** attributes) {
    end_text(false);
    current_ = current_.append_child(name);
    for (; *attributes != nullptr; attributes += 2) {
      current_.append_attribute(attributes[0]) = attributes[1];
    }
  }
  void close() {
    end_text(true);
    current_ = current_.parent();
  }
  void add_text(const XML_Char* text, int size) {
    if (keeping()) text_.append(text, static_cast<std::size_t>(size));
  }
  // A comment, processing instruction or CDATA section ends the text before it.
  void break_text() {
    if (keeping()) end_text(false);
  }
  void end_cdata() {
    if (keeping()) current_.append_child(pugi::node_cdata).set_value(text_.c_str());
    text_.clear();
  }

 private:
  void end_text(bool closing) {
    if (text_.empty()) return;
    const bool blank = text_.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!blank || (closing && !current_.first_child())) {
      current_.append_child(pugi::node_pcdata).set_value(text_.c_str());
    }
    text_.clear();
  }

  pugi::xml_node current_;
  std::string text_;
};

// Of the <hash> entries handed on, only whether a path would leave the project
// folder is kept, for each way it may be read: the entries are decoded once, by
// whoever takes them.
struct EntryPathSafety {
  bool unsafe_as_is = false;           // an entry without the mark, its text as it is
  bool unsafe_decoded_marked = false;  // a marked entry, decoded
  bool unsafe_decoded = false;         // an entry without the mark, decoded (the earlier form)

  void add(std::string_view text, bool percent_mark) {
    const bool as_is = is_safe_relative_text(text);
    bool decoded = as_is;
    if (text.find('%') != std::string_view::npos) {
      try {
        decoded = is_safe_relative_text(percent_decoded(text));
      } catch (const PathEncodingError&) {
        decoded = false;
      }
    }
    if (percent_mark) {
      unsafe_decoded_marked = unsafe_decoded_marked || !decoded;
    } else {
      unsafe_as_is = unsafe_as_is || !as_is;
      unsafe_decoded = unsafe_decoded || !decoded;
    }
  }
  bool unsafe(bool earlier_form) const {
    return unsafe_decoded_marked || (earlier_form ? unsafe_decoded : unsafe_as_is);
  }
};

}  // namespace

// The events of one generation: the root element and its children but the first
// <hashes> go into head_; each entry of that <hashes> is built alone, handed on,
// then dropped. What goes wrong in a handler stops the parser and is thrown once
// the parser has returned (nothing may cross expat's C frames).
struct GenerationReader::Parser {
  struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
  };
  // A <directoryhash> as the text holds it: its path decoded in finish().
  struct Directory {
    std::string text;
    bool percent_mark;
    std::optional<FolderHash> hash;
  };

  explicit Parser(EachRawEntry each) : expat(XML_ParserCreate("UTF-8")), on_entry(std::move(each)) {
    if (!expat) throw std::bad_alloc();
    XML_SetUserData(expat.get(), this);
    XML_SetElementHandler(expat.get(), &Parser::start, &Parser::end);
    XML_SetCharacterDataHandler(expat.get(), [](void* self, const XML_Char* text, int size) {
      static_cast<Parser*>(self)->tree.add_text(text, size);
    });
    XML_SetCommentHandler(expat.get(), [](void* self, const XML_Char*) {
      static_cast<Parser*>(self)->tree.break_text();
    });
    XML_SetProcessingInstructionHandler(expat.get(),
                                        [](void* self, const XML_Char*, const XML_Char*) {
                                          static_cast<Parser*>(self)->tree.break_text();
                                        });
    XML_SetCdataSectionHandler(
        expat.get(), [](void* self) { static_cast<Parser*>(self)->tree.break_text(); },
        [](void* self) { static_cast<Parser*>(self)->tree.end_cdata(); });
    // An entity declared outside the document would be read from elsewhere; this
    // reader reads nothing but the generation.
    XML_SetSkippedEntityHandler(expat.get(), [](void* self, const XML_Char* name, int) {
      auto& parser = *static_cast<Parser*>(self);
      parser.stop(std::make_exception_ptr(GenerationFormatError(
          std::string("entity &") + name + "; is not declared in the generation")));
    });
  }

  void parse(std::string_view piece, bool last) {
    if (failure) std::rethrow_exception(failure);
    const XML_Status status =
        XML_Parse(expat.get(), piece.data(), static_cast<int>(piece.size()), last ? 1 : 0);
    if (!failure && status != XML_STATUS_OK) {
      failure = std::make_exception_ptr(GenerationFormatError(
          std::string("not well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(expat.get())) +
          " at byte " + std::to_string(XML_GetCurrentByteIndex(expat.get()))));
    }
    if (failure) std::rethrow_exception(failure);
  }

  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& self = *static_cast<Parser*>(data);
    ++self.depth;
    if (self.depth == 1) {
      self.tree.attach(self.head);
    } else if (self.depth == 2 && !self.hashes_seen && std::string_view(name) == "hashes") {
      self.hashes_seen = self.in_hashes = true;
      self.tree.attach({});
      return;
    } else if (self.depth == 3 && self.in_hashes) {
      self.entry.reset();
      self.tree.attach(self.entry);
    }
    if (self.tree.keeping()) self.tree.open(name, attributes);
  }

  static void end(void* data, const XML_Char*) {
    auto& self = *static_cast<Parser*>(data);
    if (self.depth == 2 && self.in_hashes) {
      self.in_hashes = false;
      self.tree.attach(self.head.document_element());
    } else if (self.depth == 3 && self.in_hashes) {
      self.tree.close();
      self.tree.attach({});
      try {
        self.take_entry(self.entry.first_child());
      } catch (...) {
        self.stop(std::current_exception());
      }
    } else if (self.tree.keeping()) {
      self.tree.close();
    }
    --self.depth;
  }

  void take_entry(pugi::xml_node node) {
    const std::string_view kind = node.name();
    if (kind != "hash" && kind != "directoryhash") return;
    const EntryPath path = entry_path(node);
    if (kind == "directoryhash") {
      directories.push_back({std::string(path.text), path.percent_mark, read_folder_hash(node)});
      return;
    }
    safety.add(path.text, path.percent_mark);
    raw.path = std::string(path.text);
    read_hash_fields(node, path.node, raw);
    on_entry(raw, path.percent_mark);
  }

  void stop(std::exception_ptr why) {
    if (!failure) failure = std::move(why);
    XML_StopParser(expat.get(), XML_FALSE);
  }

  std::unique_ptr<XML_ParserStruct, ParserFree> expat;
  EachRawEntry on_entry;
  TreeBuilder tree;
  pugi::xml_document head;
  pugi::xml_document entry;
  HashEntry raw;  // kept to keep its allocations from entry to entry
  std::vector<Directory> directories;
  EntryPathSafety safety;
  std::exception_ptr failure;
  int depth = 0;
  bool hashes_seen = false;
  bool in_hashes = false;
};

GenerationReader::GenerationReader(EachRawEntry on_entry)
    : parser_(std::make_unique<Parser>(std::move(on_entry))) {}

GenerationReader::~GenerationReader() = default;

void GenerationReader::parse(std::string_view piece, bool last) { parser_->parse(piece, last); }

Generation GenerationReader::finish() {
  Generation generation = read_hashlist_head(parser_->head.document_element());
  for (const Parser::Directory& directory : parser_->directories) {
    if (!directory.hash) continue;
    generation.directories.push_back(
        {path_of_entry("directoryhash", directory.text,
                       generation.earlier_form || directory.percent_mark),
         *directory.hash});
  }
  return generation;
}

bool GenerationReader::has_unsafe_entry_path(const Generation& generation) const {
  return parser_->safety.unsafe(generation.earlier_form);
}

std::filesystem::path decoded_path(const Generation& generation, std::string_view text,
                                   bool percent_mark) {
  return path_of_entry("hash", text, generation.earlier_form || percent_mark);
}

Generation read_generation_xml(std::string_view document) {
  struct Raw {
    HashEntry entry;
    bool percent_mark;
  };
  std::vector<Raw> entries;
  GenerationReader reader([&](const HashEntry& raw, bool percent_mark) {
    entries.push_back({raw, percent_mark});
  });
  reader.parse(document, true);
  Generation generation = reader.finish();
  generation.hashes.reserve(entries.size());
  for (Raw& raw : entries) {
    raw.entry.path = decoded_path(generation, raw.entry.path.native(), raw.percent_mark);
    generation.hashes.push_back(std::move(raw.entry));
  }
  return generation;
}

}  // namespace sorvane::mhl
