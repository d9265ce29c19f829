// Option names and documentation links: the name shown after a diagnostic,
// the suffix and URL of an option's documentation, and the urlifier that
// links quoted option and pragma names in messages.

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "test-support.h"
#include "tovra-config.h"
#include "tovra/diagnostic-url.h"
#include "tovra/diagnostic.h"
#include "tovra/opts/urls.h"

namespace
{

// Tests of how an option code and a language mask select a documentation suffix, a full URL and
// the option name shown after a diagnostic, and how the urlifier maps quoted text to a link.
// suffix_of and quoted_suffix turn each returned label_string into a std::string, release it when
// it is owned, and show a null suffix as "(none)". Several tests change shared fields of main_dc,
// such as werror_requested, the urlifier and the URL format, and restore them before they end so
// that later tests find the context unchanged. The last test drains the capture file before
// producing a message, so the text it reads back comes only from that message.
std::string
suffix_of (const char *option, unsigned mask)
{
  label_string s = get_option_url_suffix ((int) code_of (option), mask);
  std::string result = s.text ? s.text : "(none)";
  if (s.owned)
    free (s.text);
  return result;
}

TEST (get_option_url_suffix, cases)
{
  EXPECT_EQ (suffix_of ("-Wcpp", 0), "tovra/Warning-Options.html#index-Wcpp");
  EXPECT_EQ (suffix_of ("-Wanalyzer-double-free", 0),
             "tovra/Static-Analyzer-Options.html#index-Wanalyzer-double-free");
  // With mask 0 this option has no suffix; only the D bit selects its row's D suffix.
  EXPECT_EQ (suffix_of ("-fbounds-check=", 0), "(none)");
  EXPECT_EQ (suffix_of ("-fbounds-check=", CL_D),
             "mezrix/Runtime-Options.html#index-fbounds-check");
  EXPECT_EQ (suffix_of ("-fmax-errors=", 0),
             "tovra/Warning-Options.html#index-fmax-errors");
  EXPECT_EQ (suffix_of ("-fmax-errors=", CL_D),
             "mezrix/Warnings.html#index-fmax-errors");
  // The Fortran fallback for an option without a row suffix.
  EXPECT_EQ (suffix_of ("-Wline-truncation", CL_Fortran),
             "quillan/Error-and-Warning-Options.html#index-Wline-truncation");
  // The Fortran fallback applies only with the Fortran bit and no other bit: mask 0 and Fortran
  // plus C++ both give none.
  EXPECT_EQ (suffix_of ("-Wline-truncation", 0), "(none)");
  EXPECT_EQ (suffix_of ("-Wline-truncation", CL_Fortran | CL_CXX), "(none)");
  EXPECT_EQ (suffix_of ("-fcommon", CL_Fortran),
             "tovra/Code-Gen-Options.html#index-fcommon");
}

TEST (lookup_option_url_suffix, rows)
{
  // The row lookup alone has no suffix here, while get_option_url_suffix above finds one, so the
  // fallback lies outside the row lookup.
  EXPECT_EQ (
    lookup_option_url_suffix ((int) code_of ("-Wline-truncation"), CL_Fortran),
    nullptr);
  // Codes past either end of the table give null rather than reading outside it.
  EXPECT_EQ (lookup_option_url_suffix ((int) option_table_size, 0), nullptr);
  EXPECT_EQ (lookup_option_url_suffix (-1, 0), nullptr);
  EXPECT_STREQ (lookup_option_url_suffix ((int) code_of ("-fopenmp"), 0),
                "tovra/C-Dialect-Options.html#index-fopenmp");
  EXPECT_STREQ (
    lookup_option_url_suffix ((int) code_of ("-fopenmp"), CL_Fortran),
    "quillan/Fortran-Dialect-Options.html#index-fopenmp");
  // An option with only a Fortran suffix gives nothing without the Fortran bit.
  EXPECT_EQ (lookup_option_url_suffix ((int) code_of ("-ff2c"), 0), nullptr);
  // Both language bits: each row takes the suffix it has.
  EXPECT_STREQ (
    lookup_option_url_suffix ((int) code_of ("-fopenmp"), CL_D | CL_Fortran),
    "quillan/Fortran-Dialect-Options.html#index-fopenmp");
  EXPECT_STREQ (
    lookup_option_url_suffix ((int) code_of ("-Wall"), CL_D | CL_Fortran),
    "mezrix/Warnings.html#index-Wall");
}

TEST (get_option_url, whole_url)
{
  // The full URL is the configured documentation root followed by the suffix, returned in memory
  // the caller must free.
  char *url = get_option_url (main_dc, (int) code_of ("-Wcpp"), 0);
  EXPECT_EQ (std::string (url), std::string (TOVRA_DOCUMENTATION_ROOT_URL)
                                  + "tovra/Warning-Options.html#index-Wcpp");
  free (url);
  // Code 0 and an option without a default suffix both give no URL for mask 0.
  EXPECT_EQ (get_option_url (main_dc, 0, 0), nullptr);
  EXPECT_EQ (get_option_url (main_dc, (int) code_of ("-Wall"), 0), nullptr);
  url
    = get_option_url (main_dc, (int) code_of ("-Wline-truncation"), CL_Fortran);
  EXPECT_NE (url, nullptr);
  free (url);
  EXPECT_NE (std::string (TOVRA_DOCUMENTATION_ROOT_URL).find ("/onlinedocs/"),
             std::string::npos);
}

TEST (option_name_for_diagnostic, names)
{
  // Both fit the context's hooks.
  make_option_name_fn name_hook = option_name_for_diagnostic;
  make_option_url_fn url_hook = get_option_url;
  EXPECT_NE (name_hook, nullptr);
  EXPECT_NE (url_hook, nullptr);
  capture_diagnostics ();
  // werror_requested is saved and restored around the two checks because main_dc is shared with
  // later tests.
  bool saved = main_dc->werror_requested;
  main_dc->werror_requested = true;
  // With no option, a warning raised to an error is named "-Werror" only while -Werror was
  // requested.
  char *name
    = option_name_for_diagnostic (main_dc, 0, KIND_WARNING, KIND_ERROR);
  EXPECT_STREQ (name, "-Werror");
  free (name);
  main_dc->werror_requested = false;
  EXPECT_EQ (option_name_for_diagnostic (main_dc, 0, KIND_WARNING, KIND_ERROR),
             nullptr);
  main_dc->werror_requested = saved;

  // A pedwarn raised to an error is named in the -Werror= form, with the option's name after the
  // '='.
  name = option_name_for_diagnostic (main_dc, (int) code_of ("-Wpedantic"),
                                     KIND_PEDWARN, KIND_ERROR);
  EXPECT_STREQ (name, "-Werror=pedantic");
  free (name);
  // When the kind is unchanged, the plain option name is given.
  name = option_name_for_diagnostic (main_dc, (int) code_of ("-Wunused"),
                                     KIND_WARNING, KIND_WARNING);
  EXPECT_STREQ (name, "-Wunused");
  free (name);
}

std::string
quoted_suffix (const tovra_urlifier &u, const char *text)
{
  label_string s = u.get_url_suffix_for_quoted_text (text, strlen (text));
  std::string result = s.text ? s.text : "(none)";
  if (s.owned)
    free (s.text);
  return result;
}

TEST (tovra_urlifier, quoted_text)
{
  tovra_urlifier u (0);
  EXPECT_EQ (quoted_suffix (u, ""), "(none)");
  EXPECT_EQ (quoted_suffix (u, ")"), "(none)");
  EXPECT_EQ (quoted_suffix (u, "#pragma message"),
             "tovra/Diagnostic-Pragmas.html");
  EXPECT_EQ (quoted_suffix (u, "#pragma mess"), "(none)");
  // Before the first row and after the last.
  EXPECT_EQ (quoted_suffix (u, "#include"), "(none)");
  EXPECT_EQ (quoted_suffix (u, "#"), "(none)");
  EXPECT_EQ (quoted_suffix (u, "~"), "(none)");
  // Each row's quoted text must map back to its own suffix, and the texts must be in strictly
  // ascending strcmp order.
  for (unsigned i = 0; i < doc_urls_count; i++)
    {
      EXPECT_EQ (quoted_suffix (u, doc_urls[i].quoted_text),
                 doc_urls[i].url_suffix);
      if (i)
        {
          EXPECT_LT (
            strcmp (doc_urls[i - 1].quoted_text, doc_urls[i].quoted_text), 0);
        }
    }
  EXPECT_EQ (quoted_suffix (u, "-fpack-struct"),
             "tovra/Code-Gen-Options.html#index-fpack-struct");
  // A negative spelling resolves to the positive option's documentation.
  EXPECT_EQ (quoted_suffix (u, "-fno-inline"),
             "tovra/Optimize-Options.html#index-finline");
  // Spelt as written first: "--pie" is an option of its own.
  EXPECT_EQ (quoted_suffix (u, "--pie"), "(none)");
  // With mask 0, "-Wall" has no default suffix, so it stays unlinked; the D urlifier below links
  // it.
  EXPECT_EQ (quoted_suffix (u, "-Wall"), "(none)");
  EXPECT_EQ (quoted_suffix (u, "-"), "(none)");
  EXPECT_EQ (quoted_suffix (tovra_urlifier (CL_D), "-Wall"),
             "mezrix/Warnings.html#index-Wall");
  EXPECT_EQ (quoted_suffix (tovra_urlifier (CL_Fortran), "-fopenmp"),
             "quillan/Fortran-Dialect-Options.html#index-fopenmp");

  // The span is not NUL-terminated.
  const char *text = "-fpack-structXYZ";
  // A length of 13 covers exactly "-fpack-struct", so the trailing characters fall outside the
  // span.
  char *url = u.get_url_for_quoted_text (text, 13);
  ASSERT_NE (url, nullptr);
  EXPECT_EQ (std::string (url),
             std::string (TOVRA_DOCUMENTATION_ROOT_URL)
               + "tovra/Code-Gen-Options.html#index-fpack-struct");
  free (url);
  EXPECT_EQ (u.get_url_for_quoted_text ("#pragma messageXYZ", 12), nullptr);
}

// The driver's urlifier, installed in the diagnostic context, links the
// quoted option names of messages.
TEST (tovra_urlifier, installed_in_main_dc)
{
  capture_diagnostics ();
  // Drains output left by earlier tests so the text checked below comes only from this message.
  take_diagnostics ();
  // The current urlifier is kept and the field cleared before the new one is installed; the saved
  // one is reinstalled at the end.
  urlifier *saved = main_dc->urlifier;
  main_dc->urlifier = nullptr;
  main_dc->install_urlifier (create_tovra_urlifier (0));
  diagnostic_url_format saved_format = main_dc->printer->url_format;
  // BEL format wraps each link as ESC ]8;; URL BEL, then the text, then ESC ]8;; BEL, which is the
  // shape the searches below look for.
  main_dc->printer->url_format = URL_FORMAT_BEL;

  inform_at_loc (0, "see %qs and %<-Wall%> and %<#pragma pack%>",
                 "-fpack-struct");
  std::string got = take_diagnostics ();
  std::string root = TOVRA_DOCUMENTATION_ROOT_URL;
  EXPECT_NE (got.find ("\x1b]8;;" + root
                       + "tovra/Code-Gen-Options.html#index-fpack-struct\a"
                         "-fpack-struct\x1b]8;;\a"),
             std::string::npos)
    << got;
  EXPECT_NE (got.find ("\x1b]8;;" + root
                       + "tovra/Structure-Layout-Pragmas.html\a#pragma pack"),
             std::string::npos)
    << got;
  // With mask 0, "-Wall" has no suffix and appears only as plain quoted text.
  EXPECT_NE (got.find ("'-Wall'"), std::string::npos) << got;

  main_dc->printer->url_format = saved_format;
  main_dc->install_urlifier (saved);
}

} // namespace
