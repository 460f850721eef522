/*
 * Tests the text handed to the browser and to the first-run notice: percent-encoding of query
 * values, the registration and feedback links built with it, and the wording of the question.
 * Links are mostly compared whole, so a change in field order, field id or version label fails
 * here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/web_forms.hpp"

namespace sorvane {
namespace {

TEST(EncodeQueryValue, KeepsUnreservedAsciiAndEncodesEveryOtherByte) {
  struct Case {
    std::string value;
    std::string encoded;
  };
  // Multi-byte characters are encoded byte by byte with uppercase hex, and a lone non-UTF-8 byte
  // is kept as %E9 rather than rejected. The value with an embedded NUL needs its explicit length,
  // as a plain literal would end after the a.
  const Case cases[] = {
      {"SRN-4F0A9C", "SRN-4F0A9C"},
      {"v0-lite", "v0-lite"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b/c", "a%20b%2Fc"},
      {"&=", "%26%3D"},
      {"?#+%:@!*'()", "%3F%23%2B%25%3A%40%21%2A%27%28%29"},
      {"\xC3\xA7", "%C3%A7"},                    // ç
      {"S\xC3\xA3o Paulo", "S%C3%A3o%20Paulo"},  // São Paulo
      {"\xE2\x82\xAC", "%E2%82%AC"},             // €
      {"line\nend\t", "line%0Aend%09"},
      {"caf\xE9", "caf%E9"},  // not UTF-8: the byte itself
      {std::string("a\0b", 3), "a%00b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_query_value(c.value), c.encoded) << c.value;
  }
}

class FormLinks : public ::testing::Test {
 protected:
  // Cleared before and after each test, so neither the caller's environment nor an earlier test
  // can change the default community.
  void SetUp() override { unsetenv("KELM_COMMUNITY_TAG"); }
  void TearDown() override { unsetenv("KELM_COMMUNITY_TAG"); }
};

// Fields are appended starting with an ampersand, so each base must already hold a question mark
// and end in a complete parameter.
TEST_F(FormLinks, BaseLinksCarryTheQueryThatFieldsAreAppendedTo) {
  for (std::string_view base : {REG_URL_BASE, FB_URL_BASE}) {
    EXPECT_TRUE(base.starts_with("https://")) << base;
    EXPECT_NE(base.find('?'), std::string_view::npos) << base;
    EXPECT_TRUE(base.ends_with("usp=pp_url")) << base;
  }
}

TEST_F(FormLinks, RegistrationLinkWithTheDefaultCommunity) {
  EXPECT_EQ(build_registration_url("SRN-4F0A9C"),
            std::string(REG_URL_BASE) +
                "&entry.393006243=SRN-4F0A9C&entry.578376762=v0-lite&entry.1745605056=APP");
}

TEST_F(FormLinks, RegistrationLinkEncodesTheCommunityLabelFromTheEnvironment) {
  // Outer spaces are trimmed before encoding, so only the inner space and the slash appear as %20
  // and %2F.
  setenv("KELM_COMMUNITY_TAG", "  a b/c ", 1);
  const std::string url = build_registration_url("SRN-4F0A9C");
  EXPECT_TRUE(url.ends_with("&entry.1745605056=a%20b%2Fc")) << url;
}

TEST_F(FormLinks, FeedbackLinkCarriesBetaIdAndVersionOnly) {
  EXPECT_EQ(build_feedback_url("SRN-4F0A9C"),
            std::string(FB_URL_BASE) + "&entry.393006243=SRN-4F0A9C&entry.578376762=v0-lite");
}

TEST_F(FormLinks, AHandEditedBetaIdIsEncodedInBothLinks) {
  // The trailing ampersand in the expected text proves that the ID's own & and = stayed inside its
  // field and that the next field starts right after it.
  const std::string field = "&entry.393006243=my%20id%26x%3Dy&";
  EXPECT_NE(build_registration_url("my id&x=y").find(field), std::string::npos);
  EXPECT_NE(build_feedback_url("my id&x=y").find(field), std::string::npos);
}

// Compares the full text, blank lines included, so any rewording of the terms has to be repeated
// here.
TEST(FirstRunQuestion, IsTheTermsThenTheBetaIdThenTheQuestion) {
  const std::string expected =
      "Termos de uso:\n"
      "\n"
      " - Estou ciente de que esta e uma versao beta.\n"
      " - Este software e uma versao de avaliacao gratuita. Caso envie para algum conhecido, "
      "peca para que ele clique no botao Cadastre-se e preencha o formulario. Isso ajuda "
      "diretamente a manter o desenvolvimento vivo.\n"
      " - Aceito participar do programa de testes.\n"
      " - Entendo que esta versao pode conter erros e esta em desenvolvimento.\n"
      "\n"
      "Muito obrigado por sua colaboracao!\n"
      "\n"
      "Seu Beta ID: SRN-4F0A9C\n"
      "\n"
      "Abrir cadastro agora?";
  EXPECT_EQ(first_run_question("SRN-4F0A9C"), expected);
  EXPECT_EQ(FIRST_RUN_QUESTION_TITLE, "Sorvane Beta");
}

}  // namespace
}  // namespace sorvane
