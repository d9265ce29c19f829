// The directives that change the input: #include, #include_next and
// #import with the reading of their header-name operand, #line, and the
// linemarkers "# number "file" flags" that preprocessed text carries.

#include "directives.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Header-name operands.

char *
glue_angle_header (cpp_instance *instance)
{
  size_t capacity = 1024;
  size_t length = 0;
  char *name = (char *) malloc_or_die (capacity);
  for (;;)
    {
      const lexed_token *token = next_expanded_token (instance);
      if (token->type == CPP_GREATER)
        break;
      if (token->type == CPP_EOF || token->type == CPP_PRAGMA_EOL)
        {
          // The part read so far is not returned: a name cut off by the end
          // of the line enters or finds no file, where looking it up could
          // only find the wrong one or add a second error.
          cpp_report (instance, CPP_DIAG_ERROR,
                      "missing terminating > character");
          // The end of a module control line (an import) is not spelled
          // into the name: it stays to end the line for its reader.
          if (token->type == CPP_PRAGMA_EOL)
            _cpp_backup_tokens (instance, 1);
          free (name);
          return nullptr;
        }
      size_t bound = token_spelling_bound (token);
      if (length + bound + 2 > capacity)
        {
          capacity = (capacity + bound) * 2;
          name = (char *) realloc_or_die (name, capacity);
        }
      if (token->flags & TOKEN_SPACE_BEFORE)
        name[length++] = ' ';
      unsigned char *end = spell_token_into (
        instance, token, (unsigned char *) name + length, true);
      length = (size_t) ((char *) end - name);
    }
  name[length] = '\0';
  return name;
}

char *
read_angle_header_operand (cpp_instance *instance)
{
  return glue_angle_header (instance);
}

namespace
{

// Reads the rest of an include line for the comments after the operand;
// every other token is extra and warned about.
const lexed_token **
collect_operand_comments (cpp_instance *instance)
{
  size_t capacity = 8;
  size_t count = 0;
  const lexed_token **list
    = (const lexed_token **) malloc_or_die (capacity * sizeof *list);
  for (;;)
    {
      const lexed_token *token = _cpp_lex_token (instance);
      if (token->type == CPP_EOF)
        break;
      if (token->type != CPP_COMMENT)
        {
          cpp_report (instance, CPP_DIAG_PEDWARN,
                      "extra tokens at end of #%s directive",
                      instance->current_directive->name);
          continue;
        }
      if (count + 1 >= capacity)
        {
          capacity *= 2;
          list = (const lexed_token **) realloc_or_die (list, capacity
                                                                * sizeof *list);
        }
      list[count++] = token;
    }
  list[count] = nullptr;
  return list;
}

} // namespace

char *
parse_header_operand (cpp_instance *instance, int *angle,
                      const lexed_token ***comments, location_t *location)
{
  bool pragma = current_directive_is (instance, DIR_PRAGMA);
  const lexed_token *header = next_expanded_token (instance);
  *location = header->location;
  char *name;
  if ((header->type == CPP_STRING && header->val.str.text[0] != 'R')
      || header->type == CPP_HEADER_NAME)
    {
      size_t length = header->val.str.len;
      name = (char *) malloc_or_die (length - 1);
      memcpy (name, header->val.str.text + 1, length - 2);
      name[length - 2] = '\0';
      *angle = header->type == CPP_HEADER_NAME;
    }
  else if (header->type == CPP_LESS)
    {
      // A name cut off by the end of the line was reported; looking it up
      // would only add a misleading second message.
      name = glue_angle_header (instance);
      if (!name)
        return nullptr;
      *angle = 1;
    }
  else
    {
      cpp_report (
        instance, CPP_DIAG_ERROR, "#%s expects \"FILENAME\" or <FILENAME>",
        pragma ? "pragma dependency" : instance->current_directive->name);
      return nullptr;
    }

  if (pragma)
    ; // A dependency pragma may go on with any text.
  else if (comments && !instance->settings.drop_comments)
    *comments = collect_operand_comments (instance);
  else
    check_directive_end (instance, true, CPP_WARN_NONE);
  return name;
}

// ---------------------------------------------------------------------------
// #include, #include_next and #import.

namespace
{

// The number of files on the buffer stack.
uint32_t
count_open_files (const cpp_instance *instance)
{
  uint32_t count = 0;
  for (const input_buffer *b = instance->buffers; b; b = b->below)
    count += b->file != nullptr;
  return count;
}

void
include_file (cpp_instance *instance, include_kind kind)
{
  cpp_lex_state &lex = instance->lex;
  const cpp_settings &s = instance->settings;
  const directive_row *dir = instance->current_directive;
  // Comments after the operand go to the client; the line end counts even
  // at the end of the file.
  lex.keep_comments = !s.drop_comments;
  lex.directive_mode = 2;

  int angle = 0;
  const lexed_token **comments = nullptr;
  location_t location;
  char *name = parse_header_operand (instance, &angle, &comments, &location);
  if (!name)
    return;

  // Linemarkers move the line table's depth too, but never below the
  // number of files open, so the limit holds for real nesting.
  uint32_t depth = instance->line_maps->include_depth;
  if (!*name)
    cpp_report_with_line (instance, CPP_DIAG_ERROR, location, 0,
                          "empty filename in #%s", dir->name);
  else if (depth >= s.include_depth_limit)
    {
      cpp_report (instance, CPP_DIAG_ERROR,
                  "#include nested depth %u exceeds maximum of %u (use "
                  "-fmax-include-depth=DEPTH to increase the maximum)",
                  depth, s.include_depth_limit);
      refuse_file_nested_too_deep (instance, name, angle, kind);
    }
  else
    {
      discard_directive_rest (instance);
      instance->include_operand_location = location;
      if (instance->hooks.on_include)
        instance->hooks.on_include (instance, instance->directive_location,
                                    (const unsigned char *) dir->name, name,
                                    angle, comments);
      stack_include_file (instance, name, angle, kind, location);
      instance->include_operand_location = 0;
    }
  free (name);
  free (comments);
}

} // namespace

void
do_include (cpp_instance *instance)
{
  include_file (instance, INCLUDE_PLAIN);
}

void
do_import (cpp_instance *instance)
{
  include_file (instance, INCLUDE_IMPORT);
}

void
do_include_next (cpp_instance *instance)
{
  include_kind kind = INCLUDE_NEXT;
  // The main file has no place in the chain to continue from.
  if (!instance->settings.main_file_search && instance->buffers
      && instance->buffers->file
      && instance->buffers->file == instance->main_file)
    {
      cpp_report (instance, CPP_DIAG_WARNING,
                  "#include_next in primary source file");
      kind = INCLUDE_PLAIN;
    }
  include_file (instance, kind);
}

// ---------------------------------------------------------------------------
// #line and linemarkers.

bool
parse_line_number (const unsigned char *text, size_t length,
                   linenum_type *value, bool *wrapped)
{
  linenum_type number = 0;
  bool after_separator = false;
  *wrapped = false;
  for (size_t i = 0; i < length; i++)
    {
      unsigned char c = text[i];
      if (c == '\'' && i + 1 < length && !after_separator)
        {
          after_separator = true;
          continue;
        }
      after_separator = false;
      if (c < '0' || c > '9')
        return true;
      if (number > 429496729)
        *wrapped = true;
      number *= 10;
      linenum_type before = number;
      number += c - '0';
      if (number < before)
        *wrapped = true;
    }
  *value = number;
  return false;
}

namespace
{

// The text of a file-name string, interpreted without translation to the
// execution character set, in instance memory; null when it cannot be
// interpreted (reported).
const char *
file_name_from_string (cpp_instance *instance, const lexed_token *token)
{
  literal_string from
    = {token->val.str.len, (const unsigned char *) token->val.str.text};
  literal_string to;
  if (!cpp_interpret_strings_untranslated (instance, &from, 1, &to, CPP_STRING))
    return nullptr;
  // The interpreted text ends in its NUL; the line maps keep the name as
  // long as the instance lives.
  const char *name = copy_unaligned_text (instance, (const char *) to.text,
                                          strlen ((const char *) to.text));
  free (const_cast<unsigned char *> (to.text));
  return name;
}

// A flag of a linemarker after the flag LAST (0 before the first); 0 at
// the end of the line or after an error.
int
read_linemarker_flag (cpp_instance *instance, int last)
{
  const lexed_token *token = _cpp_lex_token (instance);
  if (token->type == CPP_NUMBER && token->val.str.len == 1)
    {
      int flag = token->val.str.text[0] - '0';
      if (flag > last && flag <= 4 && (flag != 4 || last == 3)
          && (flag != 2 || last == 0))
        return flag;
    }
  if (token->type != CPP_EOF)
    cpp_report (instance, CPP_DIAG_ERROR,
                "invalid flag \"%s\" in line directive",
                cpp_token_text (instance, token));
  return 0;
}

} // namespace

void
do_line (cpp_instance *instance)
{
  line_map_set *set = instance->line_maps;
  const cpp_settings &s = instance->settings;
  if (!set->ordinary_maps.used)
    return;
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (set);
  const char *new_file = map->file_name;
  unsigned sysp = map->sysp;

  const lexed_token *token = next_expanded_token (instance);
  linenum_type number = 0;
  bool wrapped = false;
  if (token->type != CPP_NUMBER
      || parse_line_number ((const unsigned char *) token->val.str.text,
                            token->val.str.len, &number, &wrapped))
    {
      if (token->type == CPP_EOF)
        cpp_report (instance, CPP_DIAG_ERROR,
                    "unexpected end of file after #line");
      else
        cpp_report (instance, CPP_DIAG_ERROR,
                    "\"%s\" after #line is not a positive integer",
                    cpp_token_text (instance, token));
      return;
    }

  linenum_type cap = s.c99_rules ? 2147483647 : 32767;
  if (s.pedantic)
    {
      if (number == 0 || number > cap || wrapped)
        cpp_report (instance, CPP_DIAG_PEDWARN, "line number out of range");
    }
  else if (wrapped)
    cpp_report (instance, CPP_DIAG_WARNING, "line number out of range");

  token = next_expanded_token (instance);
  if (token->type == CPP_STRING)
    {
      if (const char *name = file_name_from_string (instance, token))
        new_file = name;
      check_directive_end (instance, true, CPP_WARN_NONE);
    }
  else if (token->type != CPP_EOF)
    {
      cpp_report (instance, CPP_DIAG_ERROR, "\"%s\" is not a valid filename",
                  cpp_token_text (instance, token));
      return;
    }

  discard_directive_rest (instance);
  _cpp_do_file_change (instance, LC_RENAME_VERBATIM, new_file, number, sysp);
  set->seen_line_directive = true;
}

void
do_linemarker (cpp_instance *instance)
{
  line_map_set *set = instance->line_maps;
  if (!set->ordinary_maps.used)
    return;
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (set);
  const char *new_file = map->file_name ? map->file_name : "";
  unsigned sysp = map->sysp;
  map_reason reason = LC_RENAME_VERBATIM;

  // The number was read raw by the dispatch; read it again expanded.
  _cpp_backup_tokens (instance, 1);
  const lexed_token *token = next_expanded_token (instance);
  linenum_type number = 0;
  bool wrapped = false;
  if (token->type != CPP_NUMBER
      || parse_line_number ((const unsigned char *) token->val.str.text,
                            token->val.str.len, &number, &wrapped))
    {
      cpp_report (instance, CPP_DIAG_ERROR,
                  "\"%s\" after # is not a positive integer",
                  cpp_token_text (instance, token));
      return;
    }

  token = next_expanded_token (instance);
  if (token->type == CPP_STRING)
    {
      if (const char *name = file_name_from_string (instance, token))
        new_file = name;
      sysp = 0;
      int flag = read_linemarker_flag (instance, 0);
      if (flag == 1)
        {
          reason = LC_ENTER;
          fake_include_file (instance, new_file);
          flag = read_linemarker_flag (instance, flag);
        }
      else if (flag == 2)
        {
          reason = LC_LEAVE;
          flag = read_linemarker_flag (instance, flag);
        }
      if (flag == 3)
        {
          sysp = 1;
          flag = read_linemarker_flag (instance, flag);
          if (flag == 4)
            sysp = 2;
        }
      instance->buffers->sysp = (unsigned char) sysp;
      check_directive_end (instance, false, CPP_WARN_NONE);
    }
  else if (token->type != CPP_EOF)
    {
      cpp_report (instance, CPP_DIAG_ERROR, "\"%s\" is not a valid filename",
                  cpp_token_text (instance, token));
      return;
    }

  discard_directive_rest (instance);

  if (reason == LC_LEAVE)
    {
      // Only a return to the file that included the current one is taken,
      // and only out of a file some linemarker entered: the files really
      // open leave the line table themselves when they end.
      const ordinary_line_map *from
        = linemap_included_from_linemap (set, LINEMAPS_LAST_ORDINARY_MAP (set));
      if (!from || set->include_depth <= count_open_files (instance)
          || (new_file[0] && file_name_compare (new_file, from->file_name)))
        {
          cpp_report (instance, CPP_DIAG_WARNING,
                      "file \"%s\" linemarker ignored due to incorrect "
                      "nesting",
                      new_file);
          return;
        }
      if (!new_file[0])
        new_file = from->file_name;
    }

  // The file change takes the next location; the line of the marker gives
  // its last one back.
  map = LINEMAPS_LAST_ORDINARY_MAP (set);
  if (set->highest_location != ORDINARY_LOCATION_LIMIT - 1
      && set->highest_location > map->start_location)
    set->highest_location--;
  _cpp_do_file_change (instance, reason, new_file, number, sysp);
  set->seen_line_directive = true;
}
