// The instance's stack of input buffers: pushing a text as a new buffer,
// popping a finished one, and announcing file changes to the line maps and
// the client.

#include "directives.h"
#include "utility/check.h"
#include "utility/file-names.h"

#include <cstdlib>
#include <cstring>

input_buffer *
push_input_buffer (cpp_instance *instance, const unsigned char *text,
                   size_t length, bool preprocessed)
{
  input_buffer *buffer = (input_buffer *) obstack_allocate (
    &instance->buffer_obstack, sizeof (input_buffer));
  memset (buffer, 0, sizeof *buffer);
  buffer->text_start = buffer->unclean_start = text;
  buffer->scan_pos = buffer->line_start = text;
  buffer->text_end = text + length;
  buffer->below = instance->buffers;
  buffer->wants_new_line = 1;
  buffer->already_clean = preprocessed;
  instance->buffers = buffer;
  return buffer;
}

void
pop_input_buffer (cpp_instance *instance)
{
  input_buffer *buffer = instance->buffers;
  tovra_check (buffer);
  report_unterminated_conditionals (instance, buffer);
  instance->lex.skipping_group = 0;
  instance->buffers = buffer->below;
  free (buffer->note_list);
  free (buffer->note_space);

  file_entry *file = buffer->file;
  const unsigned char *block = buffer->owned_block;
  obstack_release_to (&instance->buffer_obstack, buffer);

  if (file)
    {
      pop_file_buffer (instance, file, block);
      _cpp_do_file_change (instance, LC_LEAVE, nullptr, 0, 0);
    }
  else if (block)
    free (const_cast<unsigned char *> (block));
}

void
_cpp_do_file_change (cpp_instance *instance, map_reason reason,
                     const char *name, linenum_type line, unsigned sysp)
{
  tovra_check (reason != LC_ENTER_MACRO);
  line_map_set *set = instance->line_maps;
  const ordinary_line_map *map = nullptr;

  // A verbatim rename to line 0 of the file the last map already starts at
  // line 0, with nothing read past its second line, reuses that map.
  if (line == 0 && reason == LC_RENAME_VERBATIM && set->ordinary_maps.used)
    {
      const ordinary_line_map *last = LINEMAPS_LAST_ORDINARY_MAP (set);
      if (last->start_line == 0 && name && last->file_name
          && file_name_compare (last->file_name, name) == 0
          && SOURCE_LINE (last, set->highest_line_start) == 2)
        {
          set->highest_location = set->highest_line_start
            = last->start_location;
          map = last;
        }
    }
  if (!map)
    {
      map = linemap_add (set, reason, sysp, name, line);
      if (map)
        {
          linemap_check_ordinary (map);
          linemap_line_start (set, map->start_line, 127);
        }
    }
  if (instance->hooks.on_file_change)
    instance->hooks.on_file_change (instance, map);
}

void
cpp_change_file (cpp_instance *instance, map_reason reason, const char *name,
                 linenum_type line, unsigned sysp)
{
  _cpp_do_file_change (instance, reason, name, line, sysp);
}
