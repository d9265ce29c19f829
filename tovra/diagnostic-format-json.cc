// The JSON output format: every diagnostic becomes an object, later
// diagnostics of a group go into the "children" of the first, and the whole
// array is written when the format is destroyed.
#include "tovra/diagnostic-format-json.h"

#include <cerrno>
#include <cstring>

#include "tovra/edit-context.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/diagnostic-notice.h"
#include "utility/strings.h"
#include "utility/whole-file.h"

// Base of the output file name when none is given: the JSON file then becomes "a.tovra.json".
const char *const structured_output_fallback_base = "a";

namespace
{

// Collects every diagnostic into one top-level array; the subclasses decide in their destructors
// where flush_to writes it.
class json_output_format : public diagnostic_output_format
{
public:
  void
  on_begin_group () override
  {
  }
  // Closing a group makes the next diagnostic a new top-level entry instead of a child of the
  // previous one.
  void
  on_end_group () override
  {
    m_cur_group = nullptr;
    m_cur_children_array = nullptr;
  }
  void
  on_begin_diagnostic (diagnostic_info *) override
  {
    // Wrapping is switched off while the message is formatted; on_end_diagnostic puts the saved
    // width back.
    m_saved_line_cutoff = begin_unwrapped_message (m_context);
  }
  void on_end_diagnostic (diagnostic_info *info,
                          diagnostic_kind entry_kind) override;
  void
  on_diagram (const diagram &) override
  {
  }

protected:
  // The array is created up front, so appending needs no null test until flush_to.
  json_output_format (diagnostic_context *context, bool formatted)
      : diagnostic_output_format (context), m_toplevel_array (new json::array),
        m_cur_group (nullptr), m_cur_children_array (nullptr),
        m_formatted (formatted), m_saved_line_cutoff (0)
  {
  }
  // After flush_to the pointer is null, so this delete does nothing; without a flush the unwritten
  // array is just freed.
  ~json_output_format () override { delete m_toplevel_array; }

  // Writes the array and a line feed to OUT, then drops the array.
  void
  flush_to (FILE *out)
  {
    m_toplevel_array->dump (out, m_formatted);
    fputc ('\n', out);
    fflush (out);
    // Clearing the pointer leaves the base destructor nothing to free a second time.
    delete m_toplevel_array;
    m_toplevel_array = nullptr;
  }

  json::array *m_toplevel_array;
  json::object *m_cur_group;
  json::array *m_cur_children_array;
  bool m_formatted;
  int m_saved_line_cutoff;
};

class json_stderr_output_format : public json_output_format
{
public:
  json_stderr_output_format (diagnostic_context *context, bool formatted)
      : json_output_format (context, formatted)
  {
  }
  // The log goes to standard error only as the format is destroyed, after every diagnostic has
  // been added.
  ~json_stderr_output_format () override { flush_to (stderr); }
  bool
  is_machine_readable_on_stderr () const override
  {
    return true;
  }
};

class json_file_output_format : public json_output_format
{
public:
  // The base name is copied, so the caller's text need not outlive the format.
  json_file_output_format (diagnostic_context *context, bool formatted,
                           const char *base_file_name)
      : json_output_format (context, formatted),
        m_base_file_name (strdup_or_die (
          base_file_name ? base_file_name : structured_output_fallback_base))
  {
  }
  ~json_file_output_format () override;
  bool
  is_machine_readable_on_stderr () const override
  {
    return false;
  }

private:
  char *m_base_file_name;
};

json_file_output_format::~json_file_output_format ()
{
  write_structured_output_file (m_context, m_base_file_name, ".tovra.json",
                                [this] (FILE *outf) { flush_to (outf); });
  // write_structured_output_file took ownership of the name and freed it; clearing the field
  // records that.
  m_base_file_name = nullptr;
}

// The kind text without its final ": ".
static char *
kind_name (int kind)
{
  // diagnostic_kind_text must end in ": " (checked below). "error: " gives "error" in new heap
  // memory that the caller frees.
  const char *text = diagnostic_kind_text (kind);
  size_t len = strlen (text);
  tovra_check (len > 2);
  tovra_check (text[len - 2] == ':');
  tovra_check (text[len - 1] == ' ');
  return strndup_or_die (text, len - 2);
}

void
json_output_format::on_end_diagnostic (diagnostic_info *info,
                                       diagnostic_kind entry_kind)
{
  diagnostic_context *context = m_context;
  json::object *diag_obj = new json::object ();

  char *kind = kind_name (info->kind);
  diag_obj->set_string ("kind", kind);
  free (kind);

  // The message is the printer's formatted buffer. Discarding it afterwards keeps it from running
  // into the next diagnostic's text.
  diag_obj->set_string ("message", pp_formatted_text (context->printer));
  pp_discard_output (context->printer);

  // Both hooks are optional and may return null; a returned text is freed right after set_string.
  if (context->make_option_name_hook)
    {
      char *option_text = context->make_option_name_hook (
        context, info->option, entry_kind, info->kind);
      if (option_text)
        {
          diag_obj->set_string ("option", option_text);
          free (option_text);
        }
    }
  if (context->make_option_url_hook)
    {
      char *url = context->make_option_url_hook (context, info->option,
                                                 context->option_lang_mask);
      if (url)
        {
          diag_obj->set_string ("option_url", url);
          free (url);
        }
    }

  // Inside a group, every diagnostic after the first is appended to the first one's children. The
  // first always created that array, which the check enforces.
  if (m_cur_group)
    {
      tovra_check (m_cur_children_array != nullptr);
      m_cur_children_array->append (diag_obj);
    }
  else
    {
      m_toplevel_array->append (diag_obj);
      // The first diagnostic of a group becomes its head; only head entries carry "children" and
      // "column-origin".
      m_cur_group = diag_obj;
      m_cur_children_array = new json::array ();
      diag_obj->set ("children", m_cur_children_array);
      diag_obj->set_integer ("column-origin", context->column_origin);
    }

  rich_location *richloc = info->richloc;
  json::array *loc_array = new json::array ();
  diag_obj->set ("locations", loc_array);
  // Locations that cannot be resolved come back null and are left out, so "locations" can be
  // shorter than the rich location's count, or empty. The column override applies only to the
  // primary range, index 0.
  for (unsigned i = 0; i < richloc->get_num_locations (); i++)
    {
      json::object *loc_obj = json_from_location_range (
        context, richloc->range_at (i), i,
        i == 0 ? richloc->get_column_override () : 0);
      if (loc_obj)
        loc_array->append (loc_obj);
    }

  // "fixits" is added only when there is at least one hint.
  if (richloc->get_num_fixit_hints ())
    {
      json::array *fixit_array = new json::array ();
      diag_obj->set ("fixits", fixit_array);
      for (unsigned i = 0; i < richloc->get_num_fixit_hints (); i++)
        fixit_array->append (
          json_from_fixit_hint (context, richloc->get_fixit_hint ((int) i)));
    }

  if (info->metadata)
    diag_obj->set ("metadata", json_from_metadata (info->metadata));

  const diagnostic_path *path = richloc->get_path ();
  // A path is written only when the program installed a hook that can convert it, and the hook may
  // still give null.
  if (path && context->make_json_for_path_hook)
    {
      json_value *path_value = context->make_json_for_path_hook (context, path);
      if (path_value)
        diag_obj->set ("path", path_value);
    }

  diag_obj->set ("escape-source",
                 new json::literal (richloc->escape_source_bytes));
  // Restores the width saved by on_begin_diagnostic, after all printing for this diagnostic is
  // done.
  pp_set_wrap_width (context->printer, m_saved_line_cutoff);
}

} // namespace

int
begin_unwrapped_message (diagnostic_context *context)
{
  // Returns the old cutoff so that the caller can restore it once the message is formatted.
  int line_cutoff = context->printer->line_cutoff;
  pp_set_wrap_width (context->printer, 0);
  return line_cutoff;
}

// What every structured format turns off in the context: text-only
// suffixes and path printing, colours and hyperlinks.
void
prepare_context_for_structured_output (diagnostic_context *context)
{
  context->show_cwe = false;
  context->show_rules = false;
  context->show_option_requested = false;
  context->print_path_hook = nullptr;
  if (context->printer)
    {
      context->printer->show_color = false;
      context->printer->url_format = URL_FORMAT_NONE;
    }
}

json::object *
json_from_expanded_location (diagnostic_context *context, location_t loc)
{
  return json_from_expanded_location (context, expand_location (loc));
}

json::object *
json_from_expanded_location (diagnostic_context *context,
                             expanded_location exploc)
{
  json::object *result = new json::object ();
  if (exploc.file)
    result->set_string ("file", exploc.file);
  // The line number is unsigned (the expanded location holds it in an int).
  result->set_integer ("line", (linenum_type) exploc.line);

  // Both columns are always written, one per unit, and "column" repeats the one in the context's
  // own unit.
  static const struct
  {
    const char *key;
    int unit;
  } column_fields[] = {{"display-column", COLUMN_UNIT_DISPLAY},
                       {"byte-column", COLUMN_UNIT_BYTE}};

  // converted_column reads context->column_unit, so the unit is switched per field and put back
  // afterwards. A unit other than these two fails the check. With COLUMN_UNIT_BYTE set, "column"
  // equals "byte-column".
  const int orig_unit = context->column_unit;
  bool found = false;
  int the_column = 0;
  for (const auto &f : column_fields)
    {
      context->column_unit = f.unit;
      int col = context->converted_column (exploc);
      result->set_integer (f.key, col);
      if (f.unit == orig_unit)
        {
          the_column = col;
          found = true;
        }
    }
  context->column_unit = orig_unit;
  tovra_check (found);
  result->set_integer ("column", the_column);
  return result;
}

json::object *
json_from_location_range (diagnostic_context *context,
                          const location_range *range, unsigned range_idx,
                          int column_override)
{
  // Unknown locations give null, which on_end_diagnostic skips.
  if (range->loc == UNKNOWN_LOCATION)
    return nullptr;
  location_t caret_loc = range->loc;
  location_span span = {range->loc, range->loc};
  // Without a line table, the location is used as it is, with a span of that single location.
  if (line_table)
    {
      caret_loc = get_pure_location (line_table, range->loc);
      span = get_location_span (line_table, range->loc);
    }
  if (caret_loc == UNKNOWN_LOCATION)
    return nullptr;

  location_t start_loc = span.m_start;
  location_t finish_loc = span.m_finish;

  json::object *result = new json::object ();
  if (column_override)
    {
      // A column given apart from the location replaces its column, as in
      // the text format; the range is that column alone.
      expanded_location caret = expand_location (caret_loc);
      caret.column = column_override;
      result->set ("caret", json_from_expanded_location (context, caret));
    }
  else
    {
      result->set ("caret", json_from_expanded_location (context, caret_loc));
      // start and finish are written only when they are known and differ from the caret, so a
      // one-point range has "caret" alone.
      if (start_loc != caret_loc && start_loc != UNKNOWN_LOCATION)
        result->set ("start", json_from_expanded_location (context, start_loc));
      if (finish_loc != caret_loc && finish_loc != UNKNOWN_LOCATION)
        result->set ("finish",
                     json_from_expanded_location (context, finish_loc));
    }

  // The label text is asked for with the range's index, and it is freed here only when the label
  // says it owns it.
  if (range->label)
    {
      label_string text = range->label->text_for_range (range_idx);
      if (text.text)
        result->set_string ("label", text.text);
      if (text.owned)
        free (text.text);
    }
  return result;
}

json::object *
json_from_fixit_hint (diagnostic_context *context, const fixit_hint *hint)
{
  json::object *fixit_obj = new json::object ();
  // A fix-it is written as its start location, its next location and the replacement text of
  // get_length bytes.
  fixit_obj->set (
    "start", json_from_expanded_location (context, hint->get_start_loc ()));
  fixit_obj->set ("next",
                  json_from_expanded_location (context, hint->get_next_loc ()));
  fixit_obj->set ("string",
                  new json::string (hint->get_string (), hint->get_length ()));
  return fixit_obj;
}

json::object *
json_from_metadata (const diagnostic_metadata *metadata)
{
  json::object *metadata_obj = new json::object ();
  // "cwe" is written only when get_cwe is nonzero, so the object may be empty.
  if (metadata->get_cwe ())
    metadata_obj->set_integer ("cwe", metadata->get_cwe ());
  return metadata_obj;
}

void
install_json_stderr_format (diagnostic_context *context, bool formatted)
{
  // Standard-error output takes no base name, so null is passed.
  context->set_output_format (
    make_json_output_format (context, nullptr, false, formatted));
}

void
install_json_file_format (diagnostic_context *context,
                          const char *base_file_name, bool formatted)
{
  context->set_output_format (
    make_json_output_format (context, base_file_name, true, formatted));
}

// An internal error ends the process without the usual shutdown: the
// handler shuts the context down first, which writes the log (the
// internal error is already in it), and then says what happened, since
// the format no longer silences standard error.
void
structured_format_ice_handler (diagnostic_context *context)
{
  context->shutdown ();
  write_notice (stderr, "Internal compiler error:\n");
}

diagnostic_output_format *
make_json_output_format (diagnostic_context *context,
                         const char *base_file_name, bool to_file,
                         bool formatted)
{
  prepare_context_for_structured_output (context);
  // Like the SARIF format, the JSON format writes what it holds when an
  // internal error ends the process, so that nothing reported is lost.
  context->ice_handler = structured_format_ice_handler;
  // Both variants share the collecting logic and differ only in where their destructor writes the
  // array.
  if (to_file)
    return new json_file_output_format (context, formatted, base_file_name);
  return new json_stderr_output_format (context, formatted);
}

void
register_structured_diagnostic_formats ()
{
  // Fills the hooks through which the rest of the diagnostics code reaches the structured formats
  // and the edit context.
  make_json_output_format_hook = make_json_output_format;
  make_sarif_output_format_hook = make_sarif_output_format;
  make_edit_context_hook = make_edit_context;
  delete_edit_context_hook = delete_edit_context;
  edit_context_add_fixits_hook = edit_context_add_fixits;
}

namespace
{
struct structured_formats_registrar
{
  structured_formats_registrar () { register_structured_diagnostic_formats (); }
};
// Its constructor runs the registration during static initialisation, so linking this file is
// enough to install the hooks.
structured_formats_registrar registrar;
} // namespace

// Takes ownership of BASE and frees it. The file written is BASE followed by SUFFIX, so "foo.c"
// and ".tovra.json" give "foo.c.tovra.json". Failures are reported on standard error and counted
// as errors in the context rather than returned.
void
write_structured_output_file (diagnostic_context *context, char *base,
                              const char *suffix,
                              const std::function<void (FILE *)> &write)
{
  char *filename = concat_strings (base, suffix, nullptr);
  free (base);
  // The log replaces an old one only once it is written whole.
  whole_file *file = whole_file_open (filename);
  if (file)
    {
      // A write that failed on the way (a full disk) leaves nothing for
      // fclose to report: the stream drops what it could not write.  Its
      // reason stays in errno.
      errno = 0;
      write (whole_file_stream (file));
      // A nonzero result is an error number, which describe_errno turns into text.
      if (int err = whole_file_close (file, true))
        {
          write_notice (stderr, "error: cannot write '%s': %s\n", filename,
                        describe_errno (err));
          // Counting the failure as an error lets the run's error total reflect the lost output.
          context->kind_counts[KIND_ERROR]++;
        }
    }
  else
    {
      // errno here is whatever whole_file_open left when it failed.
      write_notice (stderr, "error: unable to open '%s' for writing: %s\n",
                    filename, describe_errno (errno));
      context->kind_counts[KIND_ERROR]++;
    }
  free (filename);
}
