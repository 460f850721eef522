/*
 * Builds the sign-up and feedback form addresses by appending encoded fields to a base set at
 * build time, and words the first-run question. Both carry the Beta ID and version; sign-up adds
 * the community label.
 */
#include "app/web_forms.hpp"

#include <QByteArray>

#include "front/beta_id.hpp"
#include "front/version.hpp"

namespace sorvane {

const std::string_view REG_URL_BASE = SORVANE_REG_URL_BASE;
const std::string_view FB_URL_BASE = SORVANE_FB_URL_BASE;

namespace {

// The leading "&" requires a base that already has its "?" part. Only the value is encoded; the
// key goes in unchanged.
std::string query_field(std::string_view key, std::string_view value) {
  return "&" + std::string(key) + "=" + encode_query_value(value);
}

}  // namespace

// For example, "A&B 1" becomes "A%26B%201", so a value cannot start another field.
std::string encode_query_value(std::string_view value) {
  // Byte by byte: a value that is not valid UTF-8 keeps its bytes rather than
  // turning into replacement characters.
  return QByteArray(value.data(), static_cast<qsizetype>(value.size()))
      .toPercentEncoding()
      .toStdString();
}

std::string build_registration_url(std::string_view beta_id) {
  return std::string(REG_URL_BASE) + query_field(REG_ENTRY_BETA_ID, beta_id) +
         query_field(REG_ENTRY_VERSION, APP_VERSION_LABEL) +
         query_field(REG_ENTRY_COMMUNITY, community_label());
}

std::string build_feedback_url(std::string_view beta_id) {
  return std::string(FB_URL_BASE) + query_field(FB_ENTRY_BETA_ID, beta_id) +
         query_field(FB_ENTRY_VERSION, APP_VERSION_LABEL);
}

std::string first_run_question(std::string_view beta_id) {
  return std::string(TERMS_TEXT) + "\n\n" + "Seu Beta ID: " + std::string(beta_id) +
         "\n\nAbrir cadastro agora?";
}

}  // namespace sorvane
