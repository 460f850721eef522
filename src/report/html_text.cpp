/*
 * Makes text and binary data fit to stand inside an HTML page.
 */
#include "report/html_text.hpp"

#include <openssl/evp.h>

#include <vector>

namespace sorvane::report {

std::string html_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // Each input byte is looked at once, so the & of a reference just written is not escaped
      // again.
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string data_uri(std::string_view media_type, std::string_view bytes) {
  // Base64 writes 4 characters for each 3 bytes begun, and EVP_EncodeBlock adds a zero byte: 5
  // bytes need 4 * 2 + 1 = 9. The returned length leaves that zero out.
  std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
  const int length =
      EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  std::string uri = "data:" + std::string(media_type) + ";base64,";
  uri.append(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
  return uri;
}

}  // namespace sorvane::report
