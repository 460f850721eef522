#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "mhl/generation.hpp"

namespace sorvane::mhl {

inline constexpr const char* HASHLIST_NAMESPACE = "urn:ASC:MHL:v2.0";
// This program's marks inside <metadata> (see generation_xml()).
inline constexpr const char* NAMES_MARK = "names";
inline constexpr const char* NAMES_AS_IS = "as-is";
inline constexpr const char* PERCENT_PATH_MARK = "percentpath";

// The elements of a generation as the reader (generation_reader.hpp) keeps them,
// in a pugixml tree: the head, and each entry alone. Each throws
// GenerationFormatError saying what is wrong.

// <hashlist>: its name, namespace and version checked, its creatorinfo and
// processinfo read, and the form of its paths; the entries of <hashes> are left to
// the caller.
Generation read_hashlist_head(pugi::xml_node hashlist);

// How a <hash> or <directoryhash> states its path: the <path> element, its text,
// and whether the entry marks it as the percent form.
struct EntryPath {
  pugi::xml_node node;
  std::string_view text;
  bool percent_mark = false;
};
EntryPath entry_path(pugi::xml_node entry);

// The path an entry's text stands for, percent_form when the entry is marked or its
// generation of the earlier form; kind names the entry ("hash") in the reason.
std::filesystem::path path_of_entry(std::string_view kind, std::string_view text,
                                    bool percent_form);

// Everything of a <hash> but its path: the size and date of its <path> (either may
// be left out), and its hashes in the formats this program knows.
void read_hash_fields(pugi::xml_node entry, pugi::xml_node path, HashEntry& out);

// The hashes of a <roothash> or <directoryhash> in the first format of its
// <content> that <structure> holds too.
std::optional<FolderHash> read_folder_hash(pugi::xml_node node);

}  // namespace sorvane::mhl
