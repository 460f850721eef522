#pragma once

#include <string>
#include <string_view>

// Links to the two hosted web forms, with their fields pre-filled, and the texts
// of the first-run notice.
namespace sorvane {

// The deployment's pre-filled form links, set at build time; each already ends in
// the query "?usp=pp_url", so fields are appended with "&".
extern const std::string_view REG_URL_BASE;
extern const std::string_view FB_URL_BASE;

inline constexpr std::string_view REG_ENTRY_BETA_ID = "entry.393006243";
inline constexpr std::string_view REG_ENTRY_VERSION = "entry.578376762";
inline constexpr std::string_view REG_ENTRY_COMMUNITY = "entry.1745605056";
inline constexpr std::string_view FB_ENTRY_BETA_ID = "entry.393006243";
inline constexpr std::string_view FB_ENTRY_VERSION = "entry.578376762";

inline constexpr std::string_view TERMS_TEXT =
    "Termos de uso:\n"
    "\n"
    " - Estou ciente de que esta e uma versao beta.\n"
    " - Este software e uma versao de avaliacao gratuita. Caso envie para algum conhecido, peca "
    "para que ele clique no botao Cadastre-se e preencha o formulario. Isso ajuda diretamente a "
    "manter o desenvolvimento vivo.\n"
    " - Aceito participar do programa de testes.\n"
    " - Entendo que esta versao pode conter erros e esta em desenvolvimento.\n"
    "\n"
    "Muito obrigado por sua colaboracao!";

inline constexpr std::string_view FIRST_RUN_QUESTION_TITLE = "Sorvane Beta";

// UTF-8 bytes kept when ASCII letters, digits or "-._~", otherwise "%XX" upper-case.
std::string encode_query_value(std::string_view value);

// Base link, then the Beta ID, the version label and the community label.
std::string build_registration_url(std::string_view beta_id);

// Base link, then the Beta ID and the version label.
std::string build_feedback_url(std::string_view beta_id);

// The terms, the Beta ID and the question whether to open the sign-up form.
std::string first_run_question(std::string_view beta_id);

}  // namespace sorvane
