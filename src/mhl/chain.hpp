#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::mhl {

// One generation as the chain lists it: its number, its file name inside ascmhl/
// (the text of the chain's <path>; see generation_file() for finding the file)
// and the C4 ID of its bytes.
struct ChainEntry {
  unsigned sequence_number = 0;
  std::string file_name;
  std::string c4;
};

// The chain file (ascmhl_chain.xml): <ascmhldirectory
// xmlns="urn:ASC:MHL:DIRECTORY:v2.0"> with one <hashlist sequencenr="n"> per
// generation, holding <path> and <c4>.
std::string chain_xml(const std::vector<ChainEntry>& chain);

class ChainFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a chain back; its numbers must run 1, 2, 3... without a gap, in order.
// Throws ChainFormatError saying what is wrong.
std::vector<ChainEntry> read_chain_xml(std::string_view document);

}  // namespace sorvane::mhl
