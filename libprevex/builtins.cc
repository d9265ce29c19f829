// Built-in macros: the text of __LINE__, __FILE__, __DATE__ and their kin
// computed when they are expanded, the operators that ask the client about
// attributes, built-ins and features, the __has_include test, and the
// lexing of that text into the one token the expansion gives.

#include "macro.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace
{

// Indexed by tm_mon (0 is January). printable_time keeps the index in range before any text is
// built for __DATE__ or __TIMESTAMP__.
const char *const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by tm_wday, with Sunday as 0. Only the __TIMESTAMP__ text uses it.
const char *const weekday_names[]
  = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Calendar fields that fit the fixed-width texts: a four-digit year.
bool
printable_time (const struct tm *fields)
{
  // A null pointer means gmtime_r or localtime_r failed, or no conversion was attempted, so
  // callers treat it the same as an unprintable time.
  if (!fields)
    return false;
  // tm_year counts from 1900. It is widened to long before the addition so that a huge tm_year
  // cannot overflow int. For example, tm_year 8100 gives 10000, which is rejected.
  long year = (long) fields->tm_year + 1900;
  // These limits keep every %4u field within four digits and both name-array indexes within
  // bounds.
  return year >= 0 && year <= 9999 && fields->tm_mon >= 0 && fields->tm_mon < 12
         && fields->tm_wday >= 0 && fields->tm_wday < 7;
}

// The 21 bytes hold the 20 decimal digits of the largest 64-bit unsigned long plus the terminator.
// The text lives in the instance's unaligned storage and is never freed here.
const unsigned char *
number_text (cpp_instance *pfile, unsigned long number)
{
  char *text = (char *) alloc_unaligned (pfile, 21);
  snprintf (text, 21, "%lu", number);
  return (const unsigned char *) text;
}

// Shared by __DATE__, __TIME__ and __TIMESTAMP__. It warns only when the warn_date_time setting is
// on.
void
warn_date_time (cpp_instance *pfile, const ident_node *node)
{
  if (pfile->settings.warn_date_time)
    cpp_report_warning (pfile, CPP_WARN_DATE_TIME,
                        "macro \"%s\" might prevent reproducible builds",
                        node->text);
}

// Makes the texts of __DATE__ and __TIME__ once per instance.
void
make_date_and_time (cpp_instance *pfile)
{
  // The stamp starts at 0 so that it is defined even when get_source_date reports an error and
  // leaves it untouched.
  time_t stamp = 0;
  // A kind of -1 means a fixed epoch supplied by the hook, which is shown in UTC. A kind of -2
  // means the current time, which is shown as local time. A kind of -3 means failure, with errno
  // already set.
  int kind = get_source_date (pfile, &stamp);
  struct tm fields_storage;
  struct tm *fields = nullptr;
  if (kind == -1)
    fields = gmtime_r (&stamp, &fields_storage);
  else if (kind == -2)
    fields = localtime_r (&stamp, &fields_storage);
  // For kind -3 the errno from get_source_date is kept. Otherwise an out-of-range or failed
  // conversion is reported as EOVERFLOW.
  if (kind != -3 && !printable_time (fields))
    {
      fields = nullptr;
      errno = EOVERFLOW;
    }

  // The placeholders keep the quoted shape, so each macro still expands to one string literal.
  if (!fields)
    {
      cpp_report_errno (pfile, CPP_DIAG_WARNING,
                        "could not determine date and time");
      pfile->date_text = "\"??? ?? ????\"";
      pfile->time_text = "\"??:??:??\"";
      return;
    }
  // Needs 14 bytes: 2 quotes, a 3-letter month, a space, a 2-wide day, a space, a 4-digit year and
  // the terminator.
  char *date = (char *) alloc_unaligned (pfile, 14);
  // The fields are in range (printable_time); the remainders only tell
  // the compiler so.
  snprintf (date, 14, "\"%s %2u %4u\"", month_names[fields->tm_mon],
            (unsigned) fields->tm_mday % 100u,
            (unsigned) (fields->tm_year + 1900) % 10000u);
  // Needs 11 bytes: 2 quotes, the 8 characters of hh:mm:ss and the terminator.
  char *time = (char *) alloc_unaligned (pfile, 11);
  snprintf (time, 11, "\"%02u:%02u:%02u\"", (unsigned) fields->tm_hour % 100u,
            (unsigned) fields->tm_min % 100u, (unsigned) fields->tm_sec % 100u);
  // Callers test only date_text to decide whether to build the texts. For that reason both paths
  // set date_text and time_text together.
  pfile->date_text = date;
  pfile->time_text = time;
}

// The modification time of the current buffer's file, as the C library
// writes a date (day, month, day of month, time, year).
const unsigned char *
timestamp_text (cpp_instance *pfile)
{
  // With no buffer the function returns null, and the __TIMESTAMP__ case then expands to 1.
  input_buffer *buffer = pfile->buffers;
  if (!buffer)
    return nullptr;
  // The text is cached per buffer, so the file is examined at most once. A buffer with no file
  // keeps a null timestamp, and this function returns null for it.
  if (!buffer->timestamp && buffer->file)
    {
      const struct stat *st = file_stat_of (buffer->file);
      struct tm fields_storage;
      struct tm *fields = nullptr;
      // The modification time is converted only when stat data exists and the file entry records
      // no error. Otherwise the fallback text and a warning are used.
      if (st && buffer->file->err_no == 0)
        fields = localtime_r (&st->st_mtime, &fields_storage);
      if (fields && !printable_time (fields))
        {
          fields = nullptr;
          errno = EOVERFLOW;
        }
      if (fields)
        {
          // Room for the quotes, the fixed fields and a four-digit year.
          char *text = (char *) alloc_unaligned (pfile, 32);
          // The longest result is 27 bytes: quotes 2, weekday 3, space, month 3, day field 3,
          // space, time 8, space, year 4, and the terminator.
          snprintf (text, 32, "\"%s %s%3u %02u:%02u:%02u %u\"",
                    weekday_names[fields->tm_wday], month_names[fields->tm_mon],
                    (unsigned) fields->tm_mday % 100u,
                    (unsigned) fields->tm_hour % 100u,
                    (unsigned) fields->tm_min % 100u,
                    (unsigned) fields->tm_sec % 100u,
                    (unsigned) (fields->tm_year + 1900) % 10000u);
          buffer->timestamp = text;
        }
      else
        {
          cpp_report_errno (pfile, CPP_DIAG_WARNING,
                            "could not determine file timestamp");
          // The placeholder is cached as well, so the warning is given once per buffer.
          buffer->timestamp = "\"??? ??? ?? ??:??:?? ????\"";
        }
    }
  return (const unsigned char *) buffer->timestamp;
}

// "NAME" with the name quoted as inside a string literal.
const unsigned char *
quoted_file_name (cpp_instance *pfile, const char *name)
{
  // A null name yields an empty quoted string.
  if (!name)
    name = "";
  // The client's remapping is skipped while a directive is being read.
  if (pfile->hooks.remap_file_name && !pfile->lex.directive_mode)
    name = pfile->hooks.remap_file_name (name);
  size_t length = strlen (name);
  // The size allows each name byte to become two output bytes, plus two quotes and the terminator.
  unsigned char *text = alloc_unaligned (pfile, length * 2 + 3);
  unsigned char *out = text;
  *out++ = '"';
  out = quote_for_string (out, (const unsigned char *) name, length);
  *out++ = '"';
  *out = '\0';
  return text;
}

// The next macro-expanded token that is not padding.
const lexed_token *
next_real_token (cpp_instance *pfile)
{
  // Only padding is skipped. EOF and every other token is returned to the caller.
  const lexed_token *token;
  do
    token = cpp_next_token (pfile);
  while (token->type == CPP_PADDING);
  return token;
}

// Reads the parenthesized operand of an operator whose client hook is
// missing, so that the operator still answers (with 0).
void
skip_operand (cpp_instance *pfile, const ident_node *node)
{
  // Peeking first means an EOF token is never consumed, so the directive's end stays visible to
  // the caller.
  if (cpp_peek_ahead (pfile, 0)->type == CPP_EOF)
    {
      cpp_report (pfile, CPP_DIAG_ERROR, "missing '(' after \"%s\"",
                  node->text);
      return;
    }
  const lexed_token *token = next_real_token (pfile);
  // A token that is not "(" is pushed back, so it is lexed again as ordinary input.
  if (token->type != CPP_OPEN_PAREN)
    {
      cpp_report (pfile, CPP_DIAG_ERROR, "missing '(' after \"%s\"",
                  node->text);
      _cpp_backup_tokens (pfile, 1);
      return;
    }
  // Nested parentheses are counted so that only the matching ")" ends the operand. For "(a(b))"
  // depth goes 1, 2, 1, 0.
  unsigned depth = 1;
  for (;;)
    {
      if (cpp_peek_ahead (pfile, 0)->type == CPP_EOF)
        {
          cpp_report (pfile, CPP_DIAG_ERROR, "missing ')' after \"%s\" operand",
                      node->text);
          return;
        }
      token = cpp_next_token (pfile);
      if (token->type == CPP_OPEN_PAREN)
        depth++;
      else if (token->type == CPP_CLOSE_PAREN && --depth == 0)
        return;
    }
}

// __has_include and __has_include_next: whether the header of the
// operand exists.
unsigned
header_test (cpp_instance *pfile, const ident_node *node, bool next)
{
  // Skipped padding and header-name lexing are switched on only while the "(" and the operand are
  // read. Both are restored before the lookup and before the closing ")" is sought.
  cpp_lex_state &lex = pfile->lex;
  const char *op = node->text;
  if (!lex.directive_mode)
    cpp_report (pfile, CPP_DIAG_ERROR,
                "\"%s\" used outside of preprocessing directive", op);

  unsigned char saved_keep_padding = lex.keep_padding;
  lex.keep_padding = 1;
  lex.header_name_mode = 1;
  bool paren = false;
  bool have_operand = false;
  const lexed_token *operand = nullptr;
  unsigned result = 0;

  // At EOF there is neither a "(" nor an operand, so the result stays 0 and no ")" is sought.
  if (cpp_peek_ahead (pfile, 0)->type == CPP_EOF)
    cpp_report (pfile, CPP_DIAG_ERROR, "missing '(' before \"%s\" operand", op);
  else
    {
      const lexed_token *token = next_real_token (pfile);
      if (token->type == CPP_OPEN_PAREN)
        {
          paren = true;
          if (cpp_peek_ahead (pfile, 0)->type != CPP_EOF)
            {
              operand = next_real_token (pfile);
              have_operand = true;
            }
        }
      else
        {
          cpp_report (pfile, CPP_DIAG_ERROR,
                      "missing '(' before \"%s\" operand", op);
          // Without "(" the token just read is still tried as the header name, but paren stays
          // false, so no ")" is expected.
          operand = token;
          have_operand = true;
        }
    }
  lex.header_name_mode = 0;
  lex.keep_padding = saved_keep_padding;

  // When "(" is followed directly by EOF, operand is null and the "requires a header-name" error
  // is reported.
  if (have_operand || paren)
    {
      char *name = nullptr;
      bool angle = true;
      if (operand
          && (operand->type == CPP_STRING || operand->type == CPP_HEADER_NAME))
        {
          // A quoted string selects the quote-form search, and a lexed <...> header name selects
          // the angle search.
          angle = operand->type != CPP_STRING;
          // The first and last bytes, which are the delimiters, are dropped. For example, the
          // 5-byte "a.h" gives the 3-byte a.h.
          name = strndup_or_die (operand->val.str.text + 1,
                                 operand->val.str.len - 2);
        }
      else if (operand && operand->type == CPP_LESS)
        name = read_angle_header_operand (pfile);
      else
        cpp_report (pfile, CPP_DIAG_ERROR,
                    "operator \"%s\" requires a header-name", op);
      // When evaluation is being skipped, the operand is still read and freed but no lookup is
      // made, so the answer stays 0.
      if (name)
        {
          if (!lex.skip_evaluation
              && header_exists_p (pfile, name, angle,
                                  next ? INCLUDE_NEXT : INCLUDE_PLAIN))
            result = 1;
          free (name);
        }
    }

  // The first non-padding token after the operand must be ")". Any other token is reported and
  // consumed, not pushed back.
  if (paren)
    for (;;)
      {
        if (cpp_peek_ahead (pfile, 0)->type == CPP_EOF)
          {
            cpp_report (pfile, CPP_DIAG_ERROR,
                        "missing ')' after \"%s\" operand", op);
            break;
          }
        const lexed_token *token = cpp_next_token (pfile);
        if (token->type == CPP_PADDING)
          continue;
        if (token->type != CPP_CLOSE_PAREN)
          cpp_report (pfile, CPP_DIAG_ERROR, "missing ')' after \"%s\" operand",
                      op);
        break;
      }
  return result;
}

} // namespace

// The instance caches its time here. timestamp_kind 0 means not yet determined, -1 means the
// hook's fixed epoch, -2 means the current time, and a positive value is the saved errno. A hook
// result of -1 counts as "no fixed time".
int
get_source_date (cpp_instance *pfile, time_t *result)
{
  if (pfile->timestamp_kind == 0)
    {
      if (pfile->hooks.source_date_epoch)
        {
          time_t fixed = pfile->hooks.source_date_epoch (pfile);
          if (fixed != (time_t) -1)
            {
              pfile->timestamp = (int64_t) fixed;
              pfile->timestamp_kind = -1;
            }
        }
      if (pfile->timestamp_kind == 0)
        {
          // errno is cleared first, so a time() result of -1 counts as a failure only when errno
          // was set.
          errno = 0;
          time_t now = time (nullptr);
          if (now == (time_t) -1 && errno != 0)
            pfile->timestamp_kind = errno;
          else
            {
              pfile->timestamp = (int64_t) now;
              pfile->timestamp_kind = -2;
            }
        }
    }
  // Every later call restores the saved errno and returns -3 without writing *result.
  if (pfile->timestamp_kind > 0)
    {
      errno = pfile->timestamp_kind;
      return -3;
    }
  *result = (time_t) pfile->timestamp;
  return pfile->timestamp_kind;
}

const unsigned char *
_cpp_builtin_macro_text (cpp_instance *pfile, ident_node *node,
                         location_t expansion_location)
{
  line_map_set *set = pfile->line_maps;
  const cpp_settings &s = pfile->settings;
  switch (node->value.builtin)
    {
    // In traditional mode the line is the start of the highest line read. Otherwise it is the
    // expansion point, so __LINE__ inside a macro body gives the line of the outermost invocation.
    case BUILTIN_LINE:
      {
        location_t location
          = s.traditional
              ? set->highest_line_start
              : linemap_resolve_location (set, expansion_location,
                                          RESOLVE_EXPANSION_POINT, nullptr);
        int line = linemap_expansion_point_line (set, location);
        // The cast through unsigned keeps a negative int within 32 bits instead of sign-extending
        // it to a full unsigned long.
        return number_text (pfile, (unsigned long) (unsigned) line);
      }

    case BUILTIN_DATE:
    case BUILTIN_TIME:
      warn_date_time (pfile, node);
      // Whichever of __DATE__ and __TIME__ comes first builds both texts.
      if (!pfile->date_text)
        make_date_and_time (pfile);
      return (const unsigned char *) (node->value.builtin == BUILTIN_DATE
                                        ? pfile->date_text
                                        : pfile->time_text);

    case BUILTIN_FILE:
    case BUILTIN_FILE_NAME:
      {
        // The file is taken from the expansion point of the highest line read. __FILE_NAME__ keeps
        // only the last path component.
        const char *name
          = linemap_expansion_point_file (set, set->highest_line_start);
        if (name && node->value.builtin == BUILTIN_FILE_NAME)
          name = path_base_name (name);
        return quoted_file_name (pfile, name);
      }

    case BUILTIN_BASE_FILE:
      tovra_check_in ("_cpp_builtin_macro_text",
                      pfile->main_file && pfile->main_file->name);
      return quoted_file_name (pfile, pfile->main_file->name);

    case BUILTIN_INCLUDE_LEVEL:
      // include_depth counts the main file as 1, so __INCLUDE_LEVEL__ is 0 in the main file.
      return number_text (pfile, (unsigned) (set->include_depth - 1));

    case BUILTIN_STDC:
      // Expands to 0 inside a buffer marked as a system header, and to 1 elsewhere, including when
      // there is no buffer.
      return number_text (pfile,
                          pfile->buffers && pfile->buffers->sysp ? 0 : 1);

    case BUILTIN_TIMESTAMP:
      {
        warn_date_time (pfile, node);
        const unsigned char *text = timestamp_text (pfile);
        // When there is no buffer or no file, the expansion is 1.
        return text ? text : number_text (pfile, 1);
      }

    case BUILTIN_COUNTER:
      if (s.directives_only && pfile->lex.directive_mode)
        cpp_report (pfile, CPP_DIAG_ERROR,
                    "__COUNTER__ expanded inside directive with "
                    "-fdirectives-only");
      // The counter is post-incremented per instance, so expansions give 0, 1, 2, and so on.
      return number_text (pfile, pfile->counter++);

    case BUILTIN_HAS_ATTRIBUTE:
    case BUILTIN_HAS_STD_ATTRIBUTE:
      // Without a client hook the operand is still consumed so parsing continues after it, and the
      // answer is 0.
      if (!pfile->hooks.query_attribute)
        {
          skip_operand (pfile, node);
          return number_text (pfile, 0);
        }
      // The flag tells the hook whether the standard-attribute form was used.
      return number_text (
        pfile, (unsigned) pfile->hooks.query_attribute (
                 pfile, node->value.builtin == BUILTIN_HAS_STD_ATTRIBUTE));

    case BUILTIN_HAS_BUILTIN:
      if (!pfile->hooks.query_builtin)
        {
          skip_operand (pfile, node);
          return number_text (pfile, 0);
        }
      return number_text (pfile, (unsigned) pfile->hooks.query_builtin (pfile));

    case BUILTIN_HAS_FEATURE:
    case BUILTIN_HAS_EXTENSION:
      if (!pfile->hooks.query_feature)
        {
          skip_operand (pfile, node);
          return number_text (pfile, 0);
        }
      // The flag tells the hook whether it was asked about a feature or an extension.
      return number_text (pfile,
                          (unsigned) pfile->hooks.query_feature (
                            pfile, node->value.builtin == BUILTIN_HAS_FEATURE));

    case BUILTIN_HAS_INCLUDE:
    case BUILTIN_HAS_INCLUDE_NEXT:
      return number_text (
        pfile, header_test (pfile, node,
                            node->value.builtin == BUILTIN_HAS_INCLUDE_NEXT));

    // An unknown built-in code is an internal error, and the expansion becomes 1.
    default:
      cpp_report (pfile, CPP_DIAG_ICE, "invalid built-in macro \"%s\"",
                  node->text);
      return number_text (pfile, 1);
    }
}

// Returns 0 when the name is left unexpanded (_Pragma in a directive or during argument
// pre-expansion). Returns 1 once a context with the single result token has been pushed.
int
expand_builtin (cpp_instance *pfile, ident_node *node, location_t location,
                location_t expansion_location)
{
  if (node->value.builtin == BUILTIN_PRAGMA)
    {
      // Not inside directives, nor while an argument is pre-expanded: the
      // name stays as it is.
      if (pfile->lex.directive_mode || pfile->lex.ignore_pragma_operator)
        return 0;
      return run_pragma_operator (pfile, location);
    }

  const unsigned char *text
    = _cpp_builtin_macro_text (pfile, node, expansion_location);
  bool used_up;
  // The text must lex as exactly one token. If used_up is false, some text was left over, which is
  // an internal error.
  lexed_token *token = lex_one_pushed_token (
    pfile, text, strlen ((const char *) text), &used_up);
  // The token takes the location of the macro name, not of the computed text.
  token->location = location;
  if (!used_up)
    cpp_report (pfile, CPP_DIAG_ICE, "invalid built-in macro \"%s\"",
                node->text);

  const macro_line_map *map = nullptr;
  // Only an extended context records virtual locations. Otherwise, or when no map is made, a plain
  // one-token context is pushed.
  if (pfile->context->kind == CONTEXT_EXTENDED)
    map = linemap_enter_macro_expansion (pfile->line_maps, node, location, 1);
  if (map)
    {
      // One block holds the token pointer followed by its location, which are the two arrays
      // push_extended_context receives.
      token_buffer *buffer = get_buffer (pfile, sizeof (const lexed_token *)
                                                  + sizeof (location_t));
      const lexed_token **tokens = (const lexed_token **) buffer->base;
      location_t *locations = (location_t *) (tokens + 1);
      tokens[0] = token;
      locations[0] = linemap_add_macro_token (map, 0, BUILTINS_LOCATION,
                                              BUILTINS_LOCATION);
      push_extended_context (pfile, node, buffer, locations, tokens, 1);
    }
  else
    push_token_context (pfile, nullptr, token, 1);
  return 1;
}
