#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "mhl/generation.hpp"

namespace sorvane::mhl {

// The one reader of a generation's text: the XML parsed as it comes, piece by
// piece (expat), the root element and its children kept but for the entries of
// the first <hashes>, which are handed on one at a time and dropped. A generation
// file of a million entries is read in a few megabytes (generation_file.hpp), and
// a generation's text in memory is read the same way (read_generation_xml()).
//
// An entry is handed on with its <path> text as the text holds it: whether that
// text is the percent form is known only once the whole generation is read (the
// generation's names mark comes after its entries). decoded_path() decodes it.
//
//   GenerationReader reader([&](const HashEntry& raw, bool percent_mark) { ... });
//   reader.parse(piece, false); ...; reader.parse({}, true);
//   const Generation head = reader.finish();
//
// What a generation may leave out is left out: a <path> without a size has none,
// an entry without an action is "original", dates are optional, hash formats this
// reader does not know are skipped. Each call throws GenerationFormatError saying
// what is wrong and where.
class GenerationReader {
 public:
  using EachRawEntry = std::function<void(const HashEntry& raw, bool percent_mark)>;

  explicit GenerationReader(EachRawEntry on_entry);
  ~GenerationReader();
  GenerationReader(const GenerationReader&) = delete;
  GenerationReader& operator=(const GenerationReader&) = delete;

  // Parses the next piece of the text; last with the final one (which may be
  // empty). After a throw the reader takes nothing more.
  void parse(std::string_view piece, bool last);

  // After the last piece: the generation without its <hash> entries, the paths of
  // its folders decoded.
  Generation finish();

  // Whether an entry handed on has a path that, decoded as decoded_path() decodes
  // it in generation, leaves the project folder or cannot be decoded at all; kept
  // as the entries pass so that no second pass over them is needed to know.
  bool has_unsafe_entry_path(const Generation& generation) const;

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

// The path a raw entry's text stands for in generation (the percent form when the
// entry is marked or the generation is of the earlier form). Throws
// GenerationFormatError.
std::filesystem::path decoded_path(const Generation& generation, std::string_view text,
                                   bool percent_mark);

}  // namespace sorvane::mhl
