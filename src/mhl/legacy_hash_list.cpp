/*
 * Reads an XML <hashlist> into a SenderList, one entry for each <hash>. parse_legacy_hash_list()
 * walks the elements and entry_of() picks the hash of each through the HASH_ELEMENTS table. The
 * first thing wrong throws SenderListError, so a caller gets the whole list or none of it.
 */
#include <pugixml.hpp>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mhl/sender_list_parts.hpp"

namespace sorvane::mhl::detail {
namespace {

[[noreturn]] void fail(const std::string& cause) { throw SenderListError(cause); }

// The hash elements of a <hash>, and the algorithm each gives. xxhash64 is
// the element the older writers filled in either byte order; xxhash64be is
// always the canonical one.
struct HashElement {
  const char* name;
  ListAlgorithm algorithm;
  bool either_byte_order;
};
constexpr std::array<HashElement, 7> HASH_ELEMENTS = {{
    {"md5", ListAlgorithm::md5, false},
    {"sha1", ListAlgorithm::sha1, false},
    {"sha256", ListAlgorithm::sha256, false},
    {"xxhash64be", ListAlgorithm::xxh64, false},
    {"xxhash64", ListAlgorithm::xxh64, true},
    {"xxh3", ListAlgorithm::xxh3, false},
    {"xxh128", ListAlgorithm::xxh128, false},
}};

const HashElement* hash_element(const char* name) {
  for (const HashElement& element : HASH_ELEMENTS) {
    if (std::strcmp(element.name, name) == 0) return &element;
  }
  return nullptr;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // For "  a b\n" the first kept character is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters
  // remain: "a b".
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first hash of an element this program reads; the others are left.
ListEntry entry_of(pugi::xml_node hash, const std::string& name) {
  // Document order decides, not the table's: with <sha1> before <md5>, the entry is a sha1 one.
  for (pugi::xml_node child = hash.first_child(); child; child = child.next_sibling()) {
    const HashElement* element = hash_element(child.name());
    if (element == nullptr) continue;
    const std::string_view hex = trimmed(child.text().get());
    const std::optional<Digest> digest = Digest::from_hex(hex);
    // Valid hex of the wrong length fails too: 40 digits in <md5> make 20 bytes where 16 are due.
    // A later good hash in the same <hash> does not rescue it.
    if (!digest || digest->size() != list_digest_size(element->algorithm)) {
      fail("<" + std::string(element->name) + "> of " + name + " is not a " +
           std::string(algorithm_name(element->algorithm)) + " hash: \"" + std::string(hex) + "\"");
    }
    return ListEntry{name, element->algorithm, *digest, element->either_byte_order, 0};
  }
  fail("<hash> of " + name +
       " has no hash this program reads (md5, sha1, sha256, xxhash64, xxhash64be, xxh3, xxh128)");
}

}  // namespace

SenderList parse_legacy_hash_list(std::string_view text) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) {
    fail("not XML at byte " + std::to_string(parsed.offset) + ": " + parsed.description());
  }
  const pugi::xml_node root = document.child("hashlist");
  if (!root) fail("the XML has no <hashlist>");
  SenderList list;
  list.format = ListFormat::xml;
  // Other children of the root are skipped, and a root without any <hash> gives an empty list.
  for (pugi::xml_node hash = root.child("hash"); hash; hash = hash.next_sibling("hash")) {
    const std::string name(trimmed(hash.child("file").text().get()));
    if (name.empty()) fail("a <hash> has no <file>");
    list.entries.push_back(entry_of(hash, name));
  }
  return list;
}

}  // namespace sorvane::mhl::detail
