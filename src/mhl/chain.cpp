/*
 * Turns a list of generations into the chain's XML and back with pugixml. Writing takes the
 * entries as given and does not check their numbers; reading stops at the first broken rule and
 * throws through fail(). File names pass through readable_path() on the way out only, so reading
 * returns the text as the document has it.
 */
#include "mhl/chain.hpp"

#include <pugixml.hpp>

#include <sstream>

#include "mhl/path_encoding.hpp"

namespace sorvane::mhl {
namespace {

constexpr const char* CHAIN_NAMESPACE = "urn:ASC:MHL:DIRECTORY:v2.0";

[[noreturn]] void fail(const std::string& reason) { throw ChainFormatError(reason); }

}  // namespace

std::string chain_xml(const std::vector<ChainEntry>& chain) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = document.append_child("ascmhldirectory");
  root.append_attribute("xmlns") = CHAIN_NAMESPACE;
  for (const ChainEntry& entry : chain) {
    pugi::xml_node hashlist = root.append_child("hashlist");
    hashlist.append_attribute("sequencenr") = entry.sequence_number;
    hashlist.append_child("path").text().set(readable_path(entry.file_name).c_str());
    hashlist.append_child("c4").text().set(entry.c4.c_str());
  }
  std::ostringstream out;
  document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return std::move(out).str();
}

std::vector<ChainEntry> read_chain_xml(std::string_view document_text) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(
      document_text.data(), document_text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) fail(std::string("not well-formed XML: ") + parsed.description());
  const pugi::xml_node root = document.document_element();
  // pugixml does not resolve namespaces, so xmlns is compared as a plain attribute and a root name
  // with a prefix is refused. A missing attribute reads as empty text and fails here too.
  if (std::string_view(root.name()) != "ascmhldirectory" ||
      std::string_view(root.attribute("xmlns").value()) != CHAIN_NAMESPACE) {
    fail("the root element is not <ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">");
  }
  std::vector<ChainEntry> chain;
  for (pugi::xml_node hashlist : root.children("hashlist")) {
    ChainEntry entry;
    // A missing sequencenr reads as 0, which the check below refuses because numbers start at 1.
    entry.sequence_number = hashlist.attribute("sequencenr").as_uint();
    entry.file_name = hashlist.child("path").text().get();
    entry.c4 = hashlist.child("c4").text().get();
    // The entries read so far fix the next number: after two, only 3 passes, so a gap or a repeat
    // stops here. The message quotes the attribute's own text rather than the number read from it.
    const unsigned expected = static_cast<unsigned>(chain.size()) + 1;
    if (entry.sequence_number != expected) {
      fail("generation " + std::to_string(expected) + " expected, sequencenr=\"" +
           hashlist.attribute("sequencenr").value() + "\" found");
    }
    // A missing element also reads as empty text, so this catches both cases.
    if (entry.file_name.empty() || entry.c4.empty()) {
      fail("generation " + std::to_string(expected) + " lacks its path or c4");
    }
    chain.push_back(std::move(entry));
  }
  return chain;
}

}  // namespace sorvane::mhl
