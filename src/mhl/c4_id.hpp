#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mhl/digest.hpp"

namespace sorvane::mhl {

// The C4 ID of a SHA-512 digest: "c4" and the digest read as one big-endian number
// written in base 58 (digits 1-9, A-Z and a-z without 0, I, O and l), left-padded
// with '1' to 88 digits: 90 characters in all.
std::string c4_id(const Digest& sha512);

// The SHA-512 digest a C4 ID stands for; nullopt for text that is not "c4" and 88
// base-58 digits, or a number that needs more than 64 bytes.
std::optional<Digest> sha512_of_c4_id(std::string_view id);

// The C4 ID of a byte string, and of a file's bytes (throws std::system_error
// naming the file when it cannot be read).
std::string c4_id_of_bytes(std::string_view bytes);
std::string c4_id_of_file(const std::filesystem::path& file);

}  // namespace sorvane::mhl
