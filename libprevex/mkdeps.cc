// Dependency output: the record of targets, dependencies and modules of a
// compilation, its make-rule and JSON writers, and the saving and restoring
// of the dependency list in precompiled headers.

#include "mkdeps.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "vexprep.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>

namespace
{

// ---------------------------------------------------------------------------
// Growable arrays.

const uint32_t first_capacity = 16;

// The capacity after CAPACITY when the array is full.
uint32_t
grown_capacity (uint32_t capacity)
{
  if (capacity == 0)
    return first_capacity;
  if (capacity > UINT32_MAX / 2)
    report_out_of_memory ((size_t) capacity * 2 * sizeof (char *));
  return capacity * 2;
}

// Appends NAME (owned by the list from now on).
void
list_append (deps_name_list *list, char *name)
{
  if (list->count == list->capacity)
    {
      list->capacity = grown_capacity (list->capacity);
      list->names = (char **) realloc_or_die (list->names,
                                              list->capacity * sizeof (char *));
    }
  list->names[list->count++] = name;
}

void
list_free (deps_name_list *list)
{
  for (uint32_t i = 0; i < list->count; i++)
    free (list->names[i]);
  free (list->names);
  list->names = nullptr;
  list->count = list->capacity = 0;
}

// ---------------------------------------------------------------------------
// Names.

bool
has_line_break (const char *name)
{
  return name != nullptr && strpbrk (name, "\n\r") != nullptr;
}

// Make has no way to write a line break inside a name, so a name holding one
// is left out of the record.  Returns true when NAME was refused.
bool
refuse_line_break (const deps_record *record, const char *what,
                   const char *name)
{
  if (!has_line_break (name))
    return false;
  cpp_instance *instance = record->reporter;
  if (instance != nullptr && instance->hooks.diagnostic != nullptr)
    {
      // Shown on one line, with the breaks spelled as escapes.
      std::string shown;
      for (const char *p = name; *p; p++)
        if (*p == '\n')
          shown += "\\n";
        else if (*p == '\r')
          shown += "\\r";
        else
          shown += *p;
      cpp_report_warning (instance, CPP_WARN_NONE,
                          "%s name \"%s\" contains a line break and is left "
                          "out of the dependency output",
                          what, shown.c_str ());
    }
  return true;
}

// Takes the vpath prefix and any leading "./" off NAME; a name that would
// be left empty (such as "./") is kept whole, so that no empty word is ever
// recorded.
const char *
apply_vpath (const deps_record *record, const char *name)
{
  const char *whole = name;
  for (uint32_t i = record->vpaths.count; i-- > 0;)
    {
      const deps_vpath &vp = record->vpaths.elements[i];
      // An empty element would match every absolute name and make it
      // relative; it stands for no directory at all.
      if (vp.length == 0)
        continue;
      if (strncmp (name, vp.text, vp.length) == 0 && name[vp.length] == '/'
          && strncmp (name + vp.length, "/../", 4) != 0)
        {
          name += vp.length + 1;
          break;
        }
    }
  while (name[0] == '.' && name[1] == '/')
    {
      name += 2;
      while (*name == '/')
        name++;
    }
  return *name != '\0' ? name : whole;
}

// ---------------------------------------------------------------------------
// Make rules.

// The quoting buffer, kept from one call to the next.
char *quote_buffer;
size_t quote_size;

// Makes room for NEED more bytes after USED.
void
quote_room (size_t used, size_t need)
{
  while (quote_size - used < need)
    {
      quote_size = quote_size * 2 + 32;
      quote_buffer = (char *) realloc_or_die (quote_buffer, quote_size);
    }
}

// TEXT followed by TRAIL, spelled for make: a blank or tab gets a backslash
// before it (and every backslash right before it is doubled), '#' gets a
// backslash and '$' is doubled.  The result lives until the next call.
const char *
make_quote (const char *text, const char *trail)
{
  size_t used = 0;
  if (text != nullptr)
    {
      const char *parts[2] = {text, trail};
      for (const char *p : parts)
        {
          if (p == nullptr)
            continue;
          size_t backslashes = 0;
          for (; *p != '\0'; p++)
            {
              quote_room (used, 4 + backslashes);
              char c = *p;
              if (c == ' ' || c == '\t')
                {
                  for (size_t i = 0; i <= backslashes; i++)
                    quote_buffer[used++] = '\\';
                }
              else if (c == '#')
                quote_buffer[used++] = '\\';
              else if (c == '$')
                quote_buffer[used++] = '$';
              backslashes = c == '\\' ? backslashes + 1 : 0;
              quote_buffer[used++] = c;
            }
        }
    }
  quote_room (used, 1);
  quote_buffer[used] = '\0';
  return quote_buffer;
}

// Writes WORD (with TRAIL after it) at COLUMN, preceded by a blank unless
// it starts the line, and by a line continuation when it would pass LIMIT.
// Returns the new column.
unsigned
write_make_word (const char *word, FILE *stream, unsigned column,
                 unsigned limit, bool quote, const char *trail)
{
  size_t length;
  if (quote)
    {
      word = make_quote (word, trail);
      trail = nullptr;
      length = strlen (word);
    }
  else
    length = strlen (word) + (trail != nullptr ? strlen (trail) : 0);
  if (column != 0)
    {
      if (limit != 0 && column + length > limit)
        {
          fputs (" \\\n", stream);
          column = 1;
        }
      else
        column++;
      fputc (' ', stream);
    }
  fputs (word, stream);
  if (trail != nullptr)
    fputs (trail, stream);
  return column + (unsigned) length;
}

unsigned
write_make_text (const char *text, FILE *stream, unsigned column)
{
  fputs (text, stream);
  return column + (unsigned) strlen (text);
}

// The targets from the start of a line, quoted from quote_lwm on.
unsigned
write_targets (const deps_record *record, FILE *stream, unsigned limit)
{
  unsigned column = 0;
  for (uint32_t i = 0; i < record->targets.count; i++)
    column = write_make_word (record->targets.names[i], stream, column, limit,
                              i >= record->quote_lwm, nullptr);
  return column;
}

void
write_make_rules (const deps_record *record, const cpp_settings *settings,
                  FILE *stream, unsigned limit)
{
  bool module_rules = settings->deps_json_format == 0 && settings->deps_modules;

  if (record->deps.count != 0)
    {
      unsigned column = write_targets (record, stream, limit);
      if (module_rules && record->cmi_name != nullptr)
        column = write_make_word (record->cmi_name, stream, column, limit, true,
                                  nullptr);
      column = write_make_text (":", stream, column);
      for (uint32_t i = 0; i < record->deps.count; i++)
        column = write_make_word (record->deps.names[i], stream, column, limit,
                                  true, nullptr);
      fputc ('\n', stream);
      if (settings->deps_phony_targets)
        for (uint32_t i = 1; i < record->deps.count; i++)
          fprintf (stream, "%s:\n",
                   make_quote (record->deps.names[i], nullptr));
    }

  if (!module_rules)
    return;

  if (record->imports.count != 0)
    {
      unsigned column = write_targets (record, stream, limit);
      if (record->cmi_name != nullptr)
        column = write_make_word (record->cmi_name, stream, column, limit, true,
                                  nullptr);
      column = write_make_text (":", stream, column);
      for (uint32_t i = 0; i < record->imports.count; i++)
        column = write_make_word (record->imports.names[i], stream, column,
                                  limit, true, ".c++m");
      fputc ('\n', stream);
    }

  if (record->module_name != nullptr && record->cmi_name != nullptr)
    {
      unsigned column = write_make_word (record->module_name, stream, 0, limit,
                                         true, ".c++m");
      column = write_make_text (":", stream, column);
      write_make_word (record->cmi_name, stream, column, limit, true, nullptr);
      fputc ('\n', stream);

      column = write_make_text (".PHONY:", stream, 0);
      write_make_word (record->module_name, stream, column, limit, true,
                       ".c++m");
      fputc ('\n', stream);

      // The interface is made by building the first target; without any
      // target there is nothing to name.
      if (!record->is_header_unit && record->targets.count != 0)
        {
          column = write_make_word (record->cmi_name, stream, 0, limit, true,
                                    nullptr);
          column = write_make_text (":|", stream, column);
          write_make_word (record->targets.names[0], stream, column, limit,
                           record->quote_lwm == 0, nullptr);
          fputc ('\n', stream);
        }
    }

  if (record->imports.count != 0)
    {
      unsigned column = write_make_text ("CXX_IMPORTS +=", stream, 0);
      for (uint32_t i = 0; i < record->imports.count; i++)
        column = write_make_word (record->imports.names[i], stream, column,
                                  limit, true, ".c++m");
      fputc ('\n', stream);
    }
}

// ---------------------------------------------------------------------------
// JSON.

// NAME as a JSON string.  Bytes that are not part of a valid UTF-8
// character become U+FFFD, so that the document stays valid.
void
write_json_name (const char *name, FILE *stream)
{
  fputc ('"', stream);
  const unsigned char *p = (const unsigned char *) name;
  size_t left = strlen (name);
  while (left != 0)
    {
      unsigned char c = *p;
      if (c < 0x80)
        {
          if (c < 0x20 || c == 0x7F)
            fprintf (stream, "\\u%04x", c);
          else
            {
              if (c == '"' || c == '\\')
                fputc ('\\', stream);
              fputc (c, stream);
            }
          p++;
          left--;
          continue;
        }
      const unsigned char *next = p;
      size_t next_left = left;
      uint32_t codepoint = 0;
      if (c < 0xF5 && utf8_decode_step (&next, &next_left, &codepoint) == 0
          && codepoint <= 0x10FFFF)
        {
          fwrite (p, 1, (size_t) (next - p), stream);
          p = next;
          left = next_left;
        }
      else
        {
          fputs ("\xEF\xBF\xBD", stream);
          p++;
          left--;
        }
    }
  fputc ('"', stream);
}

// Where the bytes of saved dependencies come from: the stream and, when it
// can be measured, the number of bytes left in it.
struct saved_reader
{
  FILE *stream;
  bool bounded;
  uint64_t left;

  // Reads SIZE bytes into TO; false when fewer are there.
  bool
  read (void *to, size_t size)
  {
    if (bounded)
      {
        if (size > left)
          return false;
        left -= size;
      }
    return fread (to, 1, size, stream) == size;
  }
};

// The bytes between the current position of STREAM and its end; false when
// the stream cannot be measured (a pipe, say).
bool
bytes_left (FILE *stream, uint64_t *left)
{
  off_t here = ftello (stream);
  if (here < 0)
    return false;
  if (fseeko (stream, 0, SEEK_END) != 0)
    return false;
  off_t end = ftello (stream);
  if (fseeko (stream, here, SEEK_SET) != 0 || end < here)
    return false;
  *left = (uint64_t) (end - here);
  return true;
}

// Names of an unmeasured stream are read in pieces: first this many bytes,
// then as many as have been read so far.  A corrupt length thus never makes
// the buffer much more than twice the bytes that are really there.
const size_t first_unbounded_piece = 4096;

} // namespace

// ---------------------------------------------------------------------------
// The record.

deps_record *
deps_create ()
{
  return (deps_record *) calloc_or_die (1, sizeof (deps_record));
}

void
deps_free (deps_record *record)
{
  if (record == nullptr)
    return;
  list_free (&record->targets);
  list_free (&record->deps);
  free (record->primary_output);
  list_free (&record->outputs);
  for (uint32_t i = 0; i < record->vpaths.count; i++)
    free (record->vpaths.elements[i].text);
  free (record->vpaths.elements);
  list_free (&record->imports);
  free (record->module_name);
  free (record->cmi_name);
  free (record);
}

void
deps_report_to (deps_record *record, cpp_instance *instance)
{
  record->reporter = instance;
}

void
deps_add_target (deps_record *record, const char *name, int quote)
{
  if (refuse_line_break (record, "target", name))
    return;
  list_append (&record->targets, strdup_or_die (apply_vpath (record, name)));
  if (!quote)
    {
      // Names to be written as given go before those to be quoted.
      deps_name_list &t = record->targets;
      char *added = t.names[t.count - 1];
      t.names[t.count - 1] = t.names[record->quote_lwm];
      t.names[record->quote_lwm] = added;
      record->quote_lwm++;
    }
}

void
deps_add_default_target (deps_record *record, const char *main_file)
{
  if (record->targets.count != 0)
    return;
  if (main_file[0] == '\0')
    {
      deps_add_target (record, "-", 0);
      return;
    }
  const char *base = strrchr (main_file, '/');
  base = base != nullptr ? base + 1 : main_file;
  const char *dot = strrchr (base, '.');
  size_t stem = dot != nullptr ? (size_t) (dot - base) : strlen (base);
  std::string target (base, stem);
  target += ".o";
  deps_add_target (record, target.c_str (), 1);
}

void
deps_add_output (deps_record *record, const char *name, int primary)
{
  char *copy = strdup_or_die (apply_vpath (record, name));
  if (primary)
    {
      if (record->primary_output != nullptr)
        list_append (&record->outputs, record->primary_output);
      record->primary_output = copy;
    }
  else
    list_append (&record->outputs, copy);
}

void
deps_add_dep (deps_record *record, const char *name)
{
  tovra_check (name[0] != '\0');
  if (refuse_line_break (record, "dependency", name))
    return;
  list_append (&record->deps, strdup_or_die (apply_vpath (record, name)));
}

void
deps_add_vpath (deps_record *record, const char *text)
{
  deps_vpath_list &v = record->vpaths;
  for (;;)
    {
      const char *end = strchr (text, ':');
      size_t length = end != nullptr ? (size_t) (end - text) : strlen (text);
      if (v.count == v.capacity)
        {
          v.capacity = grown_capacity (v.capacity);
          v.elements = (deps_vpath *) realloc_or_die (
            v.elements, v.capacity * sizeof (deps_vpath));
        }
      v.elements[v.count].text = strndup_or_die (text, length);
      v.elements[v.count].length = length;
      v.count++;
      if (end == nullptr)
        break;
      text = end + 1;
    }
}

void
deps_add_module_target (deps_record *record, const char *module_name,
                        const char *cmi_name, bool is_header_unit,
                        bool is_exported)
{
  tovra_check (record->module_name == nullptr);
  if (refuse_line_break (record, "module", module_name)
      || refuse_line_break (record, "module interface", cmi_name))
    return;
  record->module_name = strdup_or_die (module_name);
  record->cmi_name = cmi_name != nullptr ? strdup_or_die (cmi_name) : nullptr;
  record->is_header_unit = is_header_unit;
  record->is_exported = is_exported;
}

void
deps_add_module_dep (deps_record *record, const char *module_name)
{
  if (refuse_line_break (record, "imported module", module_name))
    return;
  list_append (&record->imports, strdup_or_die (module_name));
}

// ---------------------------------------------------------------------------
// Writers.

void
write_make_dependencies (const deps_record *record,
                         const cpp_settings *settings, FILE *stream,
                         unsigned column_limit)
{
  if (record == nullptr)
    return;
  if (column_limit != 0 && column_limit < 34)
    column_limit = 34;
  write_make_rules (record, settings, stream, column_limit);
}

void
write_module_json (const deps_record *record, FILE *stream)
{
  static const deps_record empty = {};
  if (record == nullptr)
    record = &empty;
  fputs ("{\n", stream);
  fputs ("\"rules\": [\n", stream);
  fputs ("{\n", stream);
  if (record->primary_output != nullptr)
    {
      fputs ("\"primary-output\": ", stream);
      write_json_name (record->primary_output, stream);
      fputs (",\n", stream);
    }
  if (record->outputs.count != 0)
    {
      fputs ("\"outputs\": [\n", stream);
      for (uint32_t i = 0; i < record->outputs.count; i++)
        {
          if (i != 0)
            fputc (',', stream);
          write_json_name (record->outputs.names[i], stream);
          fputc ('\n', stream);
        }
      fputs ("],\n", stream);
    }
  if (record->module_name != nullptr)
    {
      fputs ("\"provides\": [\n", stream);
      fputs ("{\n", stream);
      fputs ("\"logical-name\": ", stream);
      write_json_name (record->module_name, stream);
      fputs (",\n", stream);
      fprintf (stream, "\"is-interface\": %s\n",
               record->is_exported ? "true" : "false");
      fputs ("}\n", stream);
      fputs ("],\n", stream);
    }
  fputs ("\"requires\": [\n", stream);
  for (uint32_t i = 0; i < record->imports.count; i++)
    {
      if (i != 0)
        fputs (",\n", stream);
      fputs ("{\n", stream);
      fputs ("\"logical-name\": ", stream);
      write_json_name (record->imports.names[i], stream);
      fputc ('\n', stream);
      fputs ("}\n", stream);
    }
  fputs ("]\n", stream);
  fputs ("}\n", stream);
  fputs ("],\n", stream);
  fputs ("\"version\": 0,\n", stream);
  fputs ("\"revision\": 0\n", stream);
  fputs ("}\n", stream);
}

// ---------------------------------------------------------------------------
// Saving and restoring.

int
deps_save (const deps_record *record, FILE *stream)
{
  uint64_t count = record != nullptr ? record->deps.count : 0;
  if (fwrite (&count, sizeof count, 1, stream) != 1)
    return -1;
  for (uint64_t i = 0; i < count; i++)
    {
      const char *name = record->deps.names[i];
      uint64_t length = strlen (name);
      if (fwrite (&length, sizeof length, 1, stream) != 1
          || fwrite (name, 1, length, stream) != length)
        return -1;
    }
  return 0;
}

int
deps_restore (deps_record *record, FILE *stream, const char *self)
{
  saved_reader in = {stream, false, 0};
  uint64_t count;
  if (!in.read (&count, sizeof count))
    return -1;
  in.bounded = bytes_left (stream, &in.left);
  // Every entry takes at least its length and one byte.
  if (in.bounded && count > in.left / (sizeof (uint64_t) + 1))
    return -1;

  char *buffer = nullptr;
  size_t size = 0;
  int result = 0;
  for (uint64_t i = 0; i < count; i++)
    {
      uint64_t length;
      if (!in.read (&length, sizeof length) || length == 0
          || (in.bounded && length > in.left) || length > SIZE_MAX - 512)
        {
          result = -1;
          break;
        }
      // Read the name, growing the buffer only ahead of bytes that exist.
      size_t got = 0;
      while (got < length)
        {
          size_t piece = (size_t) length - got;
          size_t most
            = got > first_unbounded_piece ? got : first_unbounded_piece;
          if (!in.bounded && piece > most)
            piece = most;
          if (got + piece >= size)
            {
              size = got + piece + 512;
              buffer = (char *) realloc_or_die (buffer, size);
            }
          if (!in.read (buffer + got, piece))
            {
              result = -1;
              break;
            }
          got += piece;
        }
      if (result != 0)
        break;
      buffer[length] = '\0';
      // A saved name never holds a NUL: the data is corrupt.
      if (memchr (buffer, '\0', (size_t) length) != nullptr)
        {
          result = -1;
          break;
        }
      if (self != nullptr && strcmp (buffer, self) != 0)
        deps_add_dep (record, buffer);
    }
  free (buffer);
  return result;
}
