#include "mhl/generation_file.hpp"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <pugixml.hpp>
#include <utility>

#include "mhl/c4_id.hpp"
#include "mhl/generation_nodes.hpp"
#include "mhl/hasher.hpp"
#include "mhl/history.hpp"
#include "mhl/path_encoding.hpp"
#include "mhl/recorded_files.hpp"

namespace sorvane::mhl {
namespace {

constexpr std::size_t PIECE_SIZE = 256 * 1024;

class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void fail_outside(const std::filesystem::path& path) {
  throw GenerationFormatError("path leaves the project folder: " + path.string());
}

// Builds a pugixml tree from parser events as the whole-document reader's
// options would (parse_default | parse_ws_pcdata_single): comments and
// processing instructions dropped, text kept as it is, text of white space alone
// kept only as the single child of its element.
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

// The events of one generation file: the root element and its children but the
// first <hashes> go into head(); each entry of that <hashes> is built alone and
// handed to on_entry, then dropped. A document it does not take stops the parser.
class PieceParser {
 public:
  explicit PieceParser(std::function<void(pugi::xml_node entry)> on_entry)
      : parser_(XML_ParserCreate("UTF-8")), on_entry_(std::move(on_entry)) {
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &PieceParser::start, &PieceParser::end);
    XML_SetCharacterDataHandler(parser_.get(), &PieceParser::characters);
    XML_SetCommentHandler(parser_.get(), [](void* self, const XML_Char*) {
      static_cast<PieceParser*>(self)->tree_.break_text();
    });
    XML_SetProcessingInstructionHandler(parser_.get(),
                                        [](void* self, const XML_Char*, const XML_Char*) {
                                          static_cast<PieceParser*>(self)->tree_.break_text();
                                        });
    XML_SetCdataSectionHandler(
        parser_.get(), [](void* self) { static_cast<PieceParser*>(self)->tree_.break_text(); },
        [](void* self) { static_cast<PieceParser*>(self)->tree_.end_cdata(); });
    // A document type may declare entities the whole-document reader leaves as
    // they are: such a file is left to it.
    XML_SetStartDoctypeDeclHandler(
        parser_.get(), [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
          static_cast<PieceParser*>(self)->refuse();
        });
    XML_SetSkippedEntityHandler(parser_.get(), [](void* self, const XML_Char*, int) {
      static_cast<PieceParser*>(self)->refuse();
    });
  }

  // False once the document is refused.
  bool parse(const char* data, std::size_t size, bool last) {
    if (refused_) return false;
    if (XML_Parse(parser_.get(), data, static_cast<int>(size), last ? 1 : 0) != XML_STATUS_OK) {
      refused_ = true;
    }
    return !refused_;
  }

  pugi::xml_node head() const { return head_.document_element(); }

 private:
  struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
  };

  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& self = *static_cast<PieceParser*>(data);
    ++self.depth_;
    if (self.depth_ == 1) {
      self.tree_.attach(self.head_);
    } else if (self.depth_ == 2 && !self.hashes_seen_ && std::string_view(name) == "hashes") {
      self.hashes_seen_ = self.in_hashes_ = true;
      self.tree_.attach({});
      return;
    } else if (self.depth_ == 3 && self.in_hashes_) {
      self.entry_.reset();
      self.tree_.attach(self.entry_);
    }
    if (self.tree_.keeping()) self.tree_.open(name, attributes);
  }

  static void end(void* data, const XML_Char*) {
    auto& self = *static_cast<PieceParser*>(data);
    if (self.depth_ == 2 && self.in_hashes_) {
      self.in_hashes_ = false;
      self.tree_.attach(self.head_.document_element());
    } else if (self.depth_ == 3 && self.in_hashes_) {
      self.tree_.close();
      self.tree_.attach({});
      self.take_entry();
    } else if (self.tree_.keeping()) {
      self.tree_.close();
    }
    --self.depth_;
  }

  static void characters(void* data, const XML_Char* text, int size) {
    static_cast<PieceParser*>(data)->tree_.add_text(text, size);
  }

  void take_entry() {
    // No exception may cross the parser's C frames.
    try {
      on_entry_(entry_.first_child());
    } catch (...) {
      refuse();
    }
  }

  void refuse() {
    refused_ = true;
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  std::function<void(pugi::xml_node)> on_entry_;
  TreeBuilder tree_;
  pugi::xml_document head_;
  pugi::xml_document entry_;
  int depth_ = 0;
  bool hashes_seen_ = false;
  bool in_hashes_ = false;
  bool refused_ = false;
};

}  // namespace

// A <directoryhash> as read in pieces: its path decoded once the form is known.
// Of the <hash> entries only whether a path would leave the project folder is
// kept, for each way it may be read: the entries are decoded once, when handed on.
struct GenerationFile::Streamed {
  struct Directory {
    std::string text;
    bool percent_mark;
    std::optional<FolderHash> hash;
  };
  std::vector<Directory> directories;
  bool unsafe_as_is = false;           // an entry without the mark, its text as it is
  bool unsafe_decoded_marked = false;  // a marked entry, decoded
  bool unsafe_decoded = false;         // an entry without the mark, decoded (the earlier form)

  void check(std::string_view text, bool percent_mark) {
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
  // Whether an entry's path leaves the folder once the form is known.
  bool unsafe(bool earlier_form) const {
    return unsafe_decoded_marked || (earlier_form ? unsafe_decoded : unsafe_as_is);
  }
};

GenerationFile::GenerationFile(std::filesystem::path file) : file_(std::move(file)) {
  try {
    read_piece_by_piece();
  } catch (const std::exception&) {
    // Left to the whole-document reader, which says what is wrong.
    read_ = false;
  }
  if (!read_) {
    entries_.reset();
    percent_marks_.clear();
  }
}

void GenerationFile::read_piece_by_piece() {
  const OpenFile file(file_);
  if (file.fd() < 0) return;
  Streamed streamed;
  entries_.emplace(std::filesystem::path());
  HashEntry raw;
  PieceParser parser([&](pugi::xml_node entry) {
    const std::string_view kind = entry.name();
    if (kind != "hash" && kind != "directoryhash") return;
    const EntryPath path = entry_path(entry);
    if (kind == "hash") {
      streamed.check(path.text, path.percent_mark);
      raw.path = std::string(path.text);
      read_hash_fields(entry, path.node, raw);
      entries_->add(raw);
      percent_marks_.push_back(path.percent_mark);
    } else {
      streamed.directories.push_back(
          {std::string(path.text), path.percent_mark, read_folder_hash(entry)});
    }
  });

  Hasher c4_of_bytes(HashFormat::c4);
  const std::unique_ptr<char[]> piece(new char[PIECE_SIZE]);
  bool parsed = true;
  for (;;) {
    const ssize_t got = ::read(file.fd(), piece.get(), PIECE_SIZE);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return;
    const auto size = static_cast<std::size_t>(got);
    c4_of_bytes.update(piece.get(), size);
    if (parsed) parsed = parser.parse(piece.get(), size, size == 0);
    if (size == 0) break;
  }
  c4_ = c4_id(c4_of_bytes.digest());
  if (!parsed) return;

  generation_ = read_hashlist_head(parser.head());
  for (const Streamed::Directory& directory : streamed.directories) {
    std::filesystem::path path = path_of_entry("directoryhash", directory.text,
                                               generation_.earlier_form || directory.percent_mark);
    if (!directory.hash) continue;
    if (!is_safe_relative_path(path)) fail_outside(path);
    generation_.directories.push_back({std::move(path), *directory.hash});
  }
  // A path that leaves the folder is the whole-document reader's to refuse.
  if (streamed.unsafe(generation_.earlier_form)) return;
  read_ = true;
}

void GenerationFile::read_whole() {
  const std::string bytes = read_whole_file(file_);
  c4_ = c4_id_of_bytes(bytes);
  generation_ = read_generation_xml(bytes);
  for (const HashEntry& entry : generation_.hashes) {
    if (!is_safe_relative_path(entry.path)) fail_outside(entry.path);
  }
  for (const DirectoryEntry& entry : generation_.directories) {
    if (!is_safe_relative_path(entry.path)) fail_outside(entry.path);
  }
  whole_entries_ = std::move(generation_.hashes);
  generation_.hashes.clear();
  read_ = true;
}

void GenerationFile::decode_entries(const std::function<void(const HashEntry&)>& each) const {
  HashEntry decoded;
  std::size_t index = 0;
  entries_->each_entry([&](const HashEntry& raw) {
    decoded.path = path_of_entry("hash", raw.path.native(),
                                 generation_.earlier_form || percent_marks_[index++]);
    if (!is_safe_relative_text(decoded.path.native())) fail_outside(decoded.path);
    decoded.size = raw.size;
    decoded.last_modification_date = raw.last_modification_date;
    decoded.hashes = raw.hashes;
    each(decoded);
  });
}

const std::string& GenerationFile::c4() {
  if (c4_.empty()) c4_ = c4_id_of_bytes(read_whole_file(file_));
  return c4_;
}

const Generation& GenerationFile::generation() {
  if (!read_) read_whole();
  return generation_;
}

void GenerationFile::each_entry(const std::function<void(const HashEntry& entry)>& each) {
  generation();
  if (entries_) {
    decode_entries(each);
  } else {
    for (const HashEntry& entry : whole_entries_) each(entry);
  }
}

}  // namespace sorvane::mhl
