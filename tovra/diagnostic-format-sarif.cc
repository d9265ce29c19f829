// The SARIF 2.1.0 output format: each diagnostic becomes a result (later
// diagnostics of a group become its related locations, internal errors
// notifications of the invocation) and one log is written when the format
// is destroyed.
#include <cerrno>
#include <climits>
#include <cstring>

#include "tovra/diagnostic-client-data-hooks.h"
#include "tovra/diagnostic-format-json.h"
#include "tovra/diagnostic-path.h"
#include "tovra/hash-map.h"
#include "tovra/hash-set.h"
#include "tovra/text-art/types.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/diagnostic-notice.h"
#include "utility/file-names.h"
#include "utility/strings.h"

// Reuses an existing "properties" member when it is a JSON object; otherwise a new bag is made and
// set, replacing any non-object value under that name. The bag stays owned by this object, so
// callers keep only the reference.
sarif_property_bag &
sarif_object::get_properties ()
{
  json::value *v = get ("properties");
  if (v && v->get_kind () == json::JSON_OBJECT)
    return *static_cast<sarif_property_bag *> (v);
  sarif_property_bag *bag = new sarif_property_bag ();
  set ("properties", bag);
  return *bag;
}

// The related-locations array is made only on the first call to add_related_location, so a result
// with no related locations has no "relatedLocations" member.
sarif_result::sarif_result ()
    : m_related_locations_arr (nullptr), m_next_related_id (0)
{
}

void
sarif_result::add_related_location (json::object *location_obj)
{
  // Lazily made here, then owned by this object through set; the pointer is kept only for
  // appending.
  if (!m_related_locations_arr)
    {
      m_related_locations_arr = new json::array ();
      set ("relatedLocations", m_related_locations_arr);
    }
  // Related locations must be distinct items; an id keeps two notes with
  // the same place and text apart.
  if (!location_obj->get ("id"))
    location_obj->set_integer ("id", m_next_related_id);
  // The counter moves on for every call, even when the object already has an id, so an assigned id
  // is that location's index in the array: the first note gets 0, the second 1.
  m_next_related_id++;
  m_related_locations_arr->append (location_obj);
}

namespace
{

const char sarif_schema_uri[]
  = "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
    "sarif-schema-2.1.0.json";

/* The object classes of the log (sarif_object, its property bag and
   sarif_result are declared with the client data hooks, since programs add
   to the invocation and diagnostic metadata adds to results).  */

class sarif_invocation : public sarif_object
{
public:
  // The notifications array is held apart from the object until prepare_to_be_output, so it is
  // owned by this member until then.
  sarif_invocation ()
      : m_notifications_arr (new json::array ()), m_success (true)
  {
  }
  // Deletes the array only if it was never handed over; prepare_to_be_output nulls the pointer
  // once it has been handed over.
  ~sarif_invocation () override { delete m_notifications_arr; }

  void
  add_notification (json::object *notification)
  {
    // Any notification marks the run as not successful, so "executionSuccessful" is false whenever
    // an internal error was reported.
    m_success = false;
    m_notifications_arr->append (notification);
  }

  void
  prepare_to_be_output ()
  {
    // Must be called once, before the log is written: a second call would set a null array.
    set_bool ("executionSuccessful", m_success);
    set ("toolExecutionNotifications", m_notifications_arr);
    // The member owns the array now.
    m_notifications_arr = nullptr;
  }

private:
  json::array *m_notifications_arr;
  bool m_success;
};

// An internal-error notification; it adds nothing to a plain SARIF object.
class sarif_ice_notification : public sarif_object
{
};

class sarif_thread_flow : public sarif_object
{
public:
  // A null ID leaves the thread flow without an "id" member; the locations array is attached at
  // once and appended to through m_locations_arr.
  explicit sarif_thread_flow (const char *id)
      : m_locations_arr (new json::array ())
  {
    if (id)
      set_string ("id", id);
    set ("locations", m_locations_arr);
  }
  void
  add_location (json::object *thread_flow_loc_obj)
  {
    m_locations_arr->append (thread_flow_loc_obj);
  }

private:
  json::array *m_locations_arr;
};

json::object *
make_message_object (const char *msg)
{
  json::object *message_obj = new json::object ();
  message_obj->set_string ("text", msg);
  return message_obj;
}

// A decimal text of N (freed by the caller).
char *
make_decimal_text (int n)
{
  // Formatted through a pretty printer, then copied to the heap so it outlives the printer.
  pretty_printer pp;
  pp_print (&pp, "%i", n);
  return strdup_or_die (pp_formatted_text (&pp));
}

// Hashes the pointers, not the text: two different pointers to equal names are two entries, which
// make_run_object later merges.
typedef hash_set<const char *, pointer_hash_traits<const char>> filename_set;
// Keeps the option texts added to it; a duplicate text is freed by the caller instead of being
// added.
typedef hash_set<char *, owned_string_hash_traits> rule_id_set;
// CWE identifiers are positive: the negative markers never collide.
typedef hash_set<int, int_hash_traits<int, -1, -2>> cwe_id_set;
// Maps a path's thread id to its thread flow, so that events of one thread go into one flow.
typedef hash_map<int, sarif_thread_flow *, int_hash_traits<int, -1, -2>>
  thread_flow_map;

// Gathers results, rules, file names and CWE ids across all diagnostics and builds the whole log
// only in write_log, since the run's tool, taxonomies and artifacts depend on everything seen.
class sarif_builder
{
public:
  sarif_builder (diagnostic_context *context, bool formatted);
  ~sarif_builder ();
  sarif_builder (const sarif_builder &) = delete;
  sarif_builder &operator= (const sarif_builder &) = delete;

  void end_diagnostic (diagnostic_context *context, diagnostic_info *info,
                       diagnostic_kind entry_kind);
  void
  end_group ()
  {
    // Clearing the current result makes the next diagnostic start a new result instead of becoming
    // a related location.
    m_cur_group_result = nullptr;
  }
  void emit_diagram (diagnostic_context *context, const diagram &d);

  // Writes the log and a line feed to OUT.
  void write_log (FILE *out);

private:
  char *take_formatted_message (diagnostic_context *context);
  sarif_result *make_result_object (diagnostic_context *context,
                                    diagnostic_info *info,
                                    diagnostic_kind entry_kind);
  json::object *make_rule_descriptor_object (diagnostic_context *context,
                                             const char *rule_id, int option);
  json::array *make_locations_array (diagnostic_info *info);
  json::object *make_location_object (const rich_location &richloc,
                                      const logical_location *logical_loc);
  json::object *make_logical_location_object (const logical_location &loc);
  json::object *make_location_object (const diagnostic_event &event);
  json::object *make_physical_location_object (location_t loc,
                                               int column_override = 0);
  json::object *make_artifact_location_object (location_t loc);
  json::object *make_artifact_location_object (const char *filename);
  json::object *make_region_object (location_t loc, int column_override);
  json::object *make_context_region_object (location_t loc);
  json::object *make_snippet_object (const char *file, linenum_type first_line,
                                     linenum_type last_line);
  json::object *make_fixit_region_object (const fixit_hint &hint);
  json::object *make_fix_object (const rich_location &richloc);
  json::object *make_code_flow_object (const diagnostic_path &path);
  json::object *make_thread_flow_location_object (const diagnostic_event &ev,
                                                  int path_event_idx);
  json::array *make_kinds_array (const event_meaning &meaning);
  json::object *make_reporting_descriptor_reference_for_cwe_id (int cwe_id);
  json::object *make_top_level_object (sarif_invocation *invocation,
                                       json::array *results);
  json::object *make_run_object (sarif_invocation *invocation,
                                 json::array *results);
  json::object *make_tool_object ();
  json::object *make_driver_object ();
  json::object *make_artifact_object (const char *filename);
  json::object *make_artifact_contents_object (const char *filename);
  json::object *make_artifact_location_object_for_pwd ();
  json::object *make_cwe_taxonomy_object ();

  file_cache &
  get_file_cache ()
  {
    tovra_check (m_context->source_file_cache != nullptr);
    return *m_context->source_file_cache;
  }
  int sarif_start_column (const expanded_location &exploc);
  int sarif_end_column (const expanded_location &exploc);

  // The context whose printer holds each message, and whose hooks and file cache are used.
  diagnostic_context *m_context;
  // Owned until write_log hands it to the log; then null.
  sarif_invocation *m_invocation_obj;
  // Owned until write_log hands it to the log; then null.
  json::array *m_results_array;
  // The result of the group under way, or null between groups; it is owned by m_results_array.
  sarif_result *m_cur_group_result;
  // Every file named by a physical location; each becomes an artifact of the run.
  filename_set m_filenames;
  // Set when any artifact location is relative, so that the run gets a PWD base URI.
  bool m_seen_any_relative_paths;
  rule_id_set m_rule_id_set;
  // One rule descriptor per distinct option text; handed to the driver object when the log is
  // built.
  json::array *m_rules_arr;
  // The CWE ids that results cited; they make up the CWE taxonomy.
  cwe_id_set m_cwe_id_set;
  // Copied from the context when the builder is made, and used for display columns.
  int m_tabstop;
  bool m_formatted;
};

sarif_builder::sarif_builder (diagnostic_context *context, bool formatted)
    : m_context (context), m_invocation_obj (new sarif_invocation ()),
      m_results_array (new json::array ()), m_cur_group_result (nullptr),
      m_seen_any_relative_paths (false), m_rules_arr (new json::array ()),
      m_tabstop (context->tabstop), m_formatted (formatted)
{
}

// Each pointer that was handed into the log has been nulled, so only objects never written are
// deleted here.
sarif_builder::~sarif_builder ()
{
  // Only set when the log was never written.
  delete m_invocation_obj;
  delete m_results_array;
  delete m_rules_arr;
}

char *
sarif_builder::take_formatted_message (diagnostic_context *context)
{
  // Copies the text first: discarding the output then empties the printer for the next message.
  char *text = strdup_or_die (pp_formatted_text (context->printer));
  pp_discard_output (context->printer);
  return text;
}

void
sarif_builder::end_diagnostic (diagnostic_context *context,
                               diagnostic_info *info,
                               diagnostic_kind entry_kind)
{
  // Internal errors go to the invocation's notifications, not to the results, and leave the
  // current group alone.
  if (info->kind == KIND_INTERNAL_ERROR
      || info->kind == KIND_INTERNAL_ERROR_NO_BACKTRACE)
    {
      sarif_ice_notification *notification = new sarif_ice_notification ();
      notification->set ("locations", make_locations_array (info));
      char *text = take_formatted_message (context);
      notification->set ("message", make_message_object (text));
      free (text);
      notification->set_string ("level", "error");
      m_invocation_obj->add_notification (notification);
      return;
    }

  // A later diagnostic of a group becomes a related location of the group's first result, with its
  // own message and no logical location.
  if (m_cur_group_result)
    {
      json::object *location_obj
        = make_location_object (*info->richloc, nullptr);
      char *text = take_formatted_message (context);
      location_obj->set ("message", make_message_object (text));
      free (text);
      m_cur_group_result->add_related_location (location_obj);
      return;
    }

  // The first diagnostic of a group becomes a new result and the target of the group's later
  // diagnostics.
  sarif_result *result = make_result_object (context, info, entry_kind);
  m_results_array->append (result);
  m_cur_group_result = result;
}

void
sarif_builder::emit_diagram (diagnostic_context *context, const diagram &d)
{
  // A diagram can be attached only while a group's result exists.
  tovra_check (m_cur_group_result != nullptr);
  json::object *obj = new json::object ();
  json::object *message_obj = new json::object ();
  message_obj->set_string ("text", d.get_alt_text () ? d.get_alt_text () : "");

  pretty_printer *pp = context->printer;
  // The prefix is taken off and cleared so that the canvas lines are not prefixed, then given back
  // before the text is read.
  char *saved_prefix = pp_release_prefix (pp);
  pp_replace_prefix (pp, nullptr);
  // Wrapping stays off until this guard leaves scope at the end of the method, so the canvas rows
  // are not broken.
  pp_wrapping_off no_wrapping (pp);
  // Each row is indented by four spaces, which Markdown shows as a block of code.
  d.get_canvas ().write_to_pp (pp, "    ");
  pp_replace_prefix (pp, saved_prefix);
  message_obj->set_string ("markdown", pp_formatted_text (pp));
  // Empties the printer so the diagram text does not leak into the next message.
  pp_discard_output (pp);

  obj->set ("message", message_obj);
  m_cur_group_result->add_related_location (obj);
}

// Kind texts end in a colon and a space: "warning: " becomes "warning" in BUF. The checks require
// that ending and that the shortened text fits BUF.
static const char *
kind_text_without_colon (int kind, char *buf, size_t bufsize)
{
  const char *text = diagnostic_kind_text (kind);
  size_t len = strlen (text);
  tovra_check (len > 2);
  tovra_check (text[len - 2] == ':');
  tovra_check (text[len - 1] == ' ');
  tovra_check (len - 2 < bufsize);
  memcpy (buf, text, len - 2);
  buf[len - 2] = '\0';
  return buf;
}

sarif_result *
sarif_builder::make_result_object (diagnostic_context *context,
                                   diagnostic_info *info,
                                   diagnostic_kind entry_kind)
{
  sarif_result *result = new sarif_result ();

  char *option_text = nullptr;
  // The hook gives the option's name for the diagnostic, or null when there is none.
  if (context->make_option_name_hook)
    option_text = context->make_option_name_hook (context, info->option,
                                                  entry_kind, info->kind);
  if (option_text)
    {
      result->set_string ("ruleId", option_text);
      // Only the first result for a given option makes a rule descriptor; later ones free their
      // copy of the text.
      if (m_rule_id_set.contains (option_text))
        free (option_text);
      else
        {
          m_rule_id_set.add (option_text);
          m_rules_arr->append (
            make_rule_descriptor_object (context, option_text, info->option));
        }
    }
  else
    {
      // Without an option, the rule id is the kind text of ENTRY_KIND, such as "error".
      char buf[64];
      result->set_string (
        "ruleId", kind_text_without_colon (entry_kind, buf, sizeof buf));
    }

  if (info->metadata)
    {
      // A CWE id of 0 means none; any other id gives the result a taxon reference and adds the id
      // to the run's taxonomy.
      if (int cwe_id = info->metadata->get_cwe ())
        {
          json::array *taxa_arr = new json::array ();
          taxa_arr->append (
            make_reporting_descriptor_reference_for_cwe_id (cwe_id));
          result->set ("taxa", taxa_arr);
        }
      // Lets the metadata add its own members to the result.
      info->metadata->add_result_properties (*result);
    }

  // A fatal error and a "sorry" are errors too: a result without "level"
  // would be read as a warning.
  switch (info->kind)
    {
    case KIND_ERROR:
    case KIND_FATAL:
    case KIND_SORRY:
      result->set_string ("level", "error");
      break;
    case KIND_WARNING:
      result->set_string ("level", "warning");
      break;
    case KIND_ANACHRONISM:
    case KIND_NOTE:
      result->set_string ("level", "note");
      break;
    default:
      break;
    }

  // Must come before the next diagnostic is formatted, since the printer holds only the current
  // message.
  char *text = take_formatted_message (context);
  result->set ("message", make_message_object (text));
  free (text);

  result->set ("locations", make_locations_array (info));

  // A diagnostic path becomes one code flow with one thread flow per thread.
  if (const diagnostic_path *path = info->richloc->get_path ())
    {
      json::array *code_flows_arr = new json::array ();
      code_flows_arr->append (make_code_flow_object (*path));
      result->set ("codeFlows", code_flows_arr);
    }

  // All fix-it hints go into a single fix.
  if (info->richloc->get_num_fixit_hints ())
    {
      json::array *fix_arr = new json::array ();
      fix_arr->append (make_fix_object (*info->richloc));
      result->set ("fixes", fix_arr);
    }
  return result;
}

json::object *
sarif_builder::make_rule_descriptor_object (diagnostic_context *context,
                                            const char *rule_id, int option)
{
  // The rule's id is the option text; "helpUri" is set only when the URL hook exists and gives a
  // URL, which is freed after being set.
  json::object *reporting_desc = new json::object ();
  reporting_desc->set_string ("id", rule_id);
  if (context->make_option_url_hook)
    {
      char *url = context->make_option_url_hook (context, option,
                                                 context->option_lang_mask);
      if (url)
        {
          reporting_desc->set_string ("helpUri", url);
          free (url);
        }
    }
  return reporting_desc;
}

json::object *
sarif_builder::make_reporting_descriptor_reference_for_cwe_id (int cwe_id)
{
  tovra_check (cwe_id > 0);
  m_cwe_id_set.add (cwe_id);
  json::object *desc_ref_obj = new json::object ();
  char *id = make_decimal_text (cwe_id);
  desc_ref_obj->set_string ("id", id);
  free (id);
  json::object *comp_ref_obj = new json::object ();
  comp_ref_obj->set_string ("name", "cwe");
  desc_ref_obj->set ("toolComponent", comp_ref_obj);
  return desc_ref_obj;
}

json::array *
sarif_builder::make_locations_array (diagnostic_info *info)
{
  // Always exactly one location: the rich location's primary one, with the logical location the
  // client hooks give, if any.
  json::array *locations_arr = new json::array ();
  const logical_location *logical_loc = nullptr;
  if (m_context->client_data_hooks)
    logical_loc = m_context->client_data_hooks->current_logical_location ();
  locations_arr->append (make_location_object (*info->richloc, logical_loc));
  return locations_arr;
}

json::object *
sarif_builder::make_location_object (const rich_location &richloc,
                                     const logical_location *logical_loc)
{
  // The location is kept even when it has no physical location (built-in or file-less locations),
  // so the array is never empty.
  json::object *location_obj = new json::object ();
  location_t loc = richloc.get_loc ();
  // The column override of the rich location narrows the region to that one column.
  if (json::object *phs_loc_obj
      = make_physical_location_object (loc, richloc.get_column_override ()))
    location_obj->set ("physicalLocation", phs_loc_obj);
  if (logical_loc)
    {
      json::array *logical_locs_arr = new json::array ();
      logical_locs_arr->append (make_logical_location_object (*logical_loc));
      location_obj->set ("logicalLocations", logical_locs_arr);
    }
  return location_obj;
}

// The SARIF "kind" of a logical location, or null for none.
const char *
maybe_get_sarif_kind (logical_location_kind kind)
{
  // Unknown kinds give null, so the "kind" member is left out.
  switch (kind)
    {
    case LOGICAL_LOCATION_UNKNOWN:
      return nullptr;
    case LOGICAL_LOCATION_FUNCTION:
      return "function";
    case LOGICAL_LOCATION_MEMBER:
      return "member";
    case LOGICAL_LOCATION_MODULE:
      return "module";
    case LOGICAL_LOCATION_NAMESPACE:
      return "namespace";
    case LOGICAL_LOCATION_TYPE:
      return "type";
    case LOGICAL_LOCATION_RETURN_TYPE:
      return "returnType";
    case LOGICAL_LOCATION_PARAMETER:
      return "parameter";
    case LOGICAL_LOCATION_VARIABLE:
      return "variable";
    }
  // Reached only for a value outside the enumeration, which fails the check.
  tovra_check_in ("maybe_get_sarif_kind", false);
  return nullptr;
}

json::object *
sarif_builder::make_logical_location_object (const logical_location &loc)
{
  // Each name is set only when the logical location gives one.
  json::object *logical_loc_obj = new json::object ();
  if (const char *short_name = loc.short_name ())
    logical_loc_obj->set_string ("name", short_name);
  if (const char *name_with_scope = loc.name_with_scope ())
    logical_loc_obj->set_string ("fullyQualifiedName", name_with_scope);
  if (const char *internal_name = loc.internal_name ())
    logical_loc_obj->set_string ("decoratedName", internal_name);
  if (const char *kind = maybe_get_sarif_kind (loc.kind ()))
    logical_loc_obj->set_string ("kind", kind);
  return logical_loc_obj;
}

// An event's location always has a message, the empty string when the description has no text.
json::object *
sarif_builder::make_location_object (const diagnostic_event &event)
{
  json::object *location_obj = new json::object ();
  if (json::object *phs_loc_obj
      = make_physical_location_object (event.event_location ()))
    location_obj->set ("physicalLocation", phs_loc_obj);
  label_string ev_desc = event.description (false);
  location_obj->set ("message",
                     make_message_object (ev_desc.text ? ev_desc.text : ""));
  // Only an owned description is freed; otherwise the text belongs to the event.
  if (ev_desc.owned)
    free (ev_desc.text);
  return location_obj;
}

json::object *
sarif_builder::make_physical_location_object (location_t loc,
                                              int column_override)
{
  // Built-in and reserved locations, and locations with no file, have no physical location.
  if (loc <= BUILTINS_LOCATION)
    return nullptr;
  expanded_location exploc = expand_location (loc);
  if (exploc.file == nullptr)
    return nullptr;

  json::object *phys_loc_obj = new json::object ();
  phys_loc_obj->set ("artifactLocation", make_artifact_location_object (loc));
  // Records the file so that the run lists it as an artifact.
  m_filenames.add (exploc.file);
  // Both regions may be missing, leaving only the artifact location.
  if (json::object *region_obj = make_region_object (loc, column_override))
    phys_loc_obj->set ("region", region_obj);
  if (json::object *context_region_obj = make_context_region_object (loc))
    phys_loc_obj->set ("contextRegion", context_region_obj);
  return phys_loc_obj;
}

json::object *
sarif_builder::make_artifact_location_object (location_t loc)
{
  // The callers reach this only after checking that the location has a file.
  const char *file = expand_location (loc).file;
  tovra_check (file != nullptr);
  return make_artifact_location_object (file);
}

json::object *
sarif_builder::make_artifact_location_object (const char *filename)
{
  json::object *artifact_loc_obj = new json::object ();
  // The URI is the percent-encoded name; a name not starting with '/' is taken as relative to the
  // working directory.
  char *uri = make_uri_from_file_name (filename);
  artifact_loc_obj->set_string ("uri", uri);
  free (uri);
  if (filename[0] != '/')
    {
      artifact_loc_obj->set_string ("uriBaseId", "PWD");
      // Makes the run define the PWD base in "originalUriBaseIds".
      m_seen_any_relative_paths = true;
    }
  return artifact_loc_obj;
}

json::object *
sarif_builder::make_artifact_location_object_for_pwd ()
{
  json::object *artifact_loc_obj = new json::object ();
  // When the working directory is unknown the object is left empty.
  const char *pwd = current_directory ();
  if (pwd)
    {
      char *encoded = make_uri_from_file_name (pwd);
      size_t len = strlen (encoded);
      char *uri = concat_strings (
        "file://", encoded, len && encoded[len - 1] == '/' ? "" : "/", nullptr);
      free (encoded);
      size_t ulen = strlen (uri);
      tovra_check (ulen > 0);
      tovra_check (uri[ulen - 1] == '/');
      artifact_loc_obj->set_string ("uri", uri);
      free (uri);
    }
  return artifact_loc_obj;
}

// Display columns of the first NBYTES bytes of LINE of FILE, or -1 when
// the line cannot be read.
static int
display_width_of_prefix (file_cache &cache, const char *file, int line,
                         int nbytes, int tabstop)
{
  // Returns -1 for an unreadable line so callers can fall back to byte columns.
  text_span text = cache.read_source_line (file, line);
  if (!text.get_buffer ())
    return -1;
  cpp_char_column_policy policy (tabstop, cpp_wcwidth);
  return cpp_byte_column_to_display_column (
    text.get_buffer (), (int) text.length (), nbytes, policy);
}

// The first display column of the character at EXPLOC's byte column, from
// 1; 0 when there is no column.  A column inside a multi-byte character is
// that character's.
int
sarif_builder::sarif_start_column (const expanded_location &exploc)
{
  // A column of 0 or less means no column; 0 makes the caller leave "startColumn" out.
  if (exploc.column <= 0)
    return 0;
  int first, last;
  // Widens the byte column to the byte columns FIRST and LAST of the whole character under it.
  location_character_columns (get_file_cache (), exploc, &first, &last);
  // The display width of the bytes before the character, plus one: with a tab stop of 8, a
  // character after a single tab at byte 2 starts at display column 9.
  int w = display_width_of_prefix (get_file_cache (), exploc.file, exploc.line,
                                   first - 1, m_tabstop);
  // If the line cannot be read the byte column is used as it is.
  return w < 0 ? exploc.column : w + 1;
}

// The display column just after the whole character at EXPLOC's byte
// column (an exclusive end); 0 when there is no column.
int
sarif_builder::sarif_end_column (const expanded_location &exploc)
{
  if (exploc.column <= 0)
    return 0;
  int first, last;
  // LAST is the final byte of the character, so the width of the bytes up to it, plus one, is the
  // exclusive end: for byte column 2 of "ab" this gives 3.
  location_character_columns (get_file_cache (), exploc, &first, &last);
  int w = display_width_of_prefix (get_file_cache (), exploc.file, exploc.line,
                                   last, m_tabstop);
  // If the line cannot be read the end is one past the byte column.
  return w < 0 ? exploc.column + 1 : w + 1;
}

// Whether FINISH lies before START (in one file): such a range has no
// region of its own.
static bool
reversed_range_p (const expanded_location &start,
                  const expanded_location &finish)
{
  if (finish.line != start.line)
    return (linenum_type) finish.line < (linenum_type) start.line;
  return finish.column < start.column;
}

// COLUMN_OVERRIDE, when not 0, is a column given apart from LOC (of the
// primary location, rich_location::override_column): the region is then
// that column alone, as the text and JSON formats show it.  A range whose
// finish lies before its start is its caret alone, as the quoted source
// draws it: a region must not end before it starts.
json::object *
sarif_builder::make_region_object (location_t loc, int column_override)
{
  // The caret location without its range; built-in carets have no region.
  location_t caret_loc = get_pure_location (line_table, loc);
  if (caret_loc <= BUILTINS_LOCATION)
    return nullptr;
  location_span span = get_location_span (line_table, loc);
  expanded_location exploc_caret = expand_location (caret_loc);
  expanded_location exploc_start = expand_location (span.m_start);
  expanded_location exploc_finish = expand_location (span.m_finish);
  // The override stands for the caret's column, and the whole region shrinks to that column.
  if (column_override)
    {
      exploc_caret.column = column_override;
      exploc_start = exploc_finish = exploc_caret;
    }
  // File names are compared as pointers: a range whose ends were not expanded into the same file
  // as the caret gets no region.
  if (exploc_start.file != exploc_caret.file
      || exploc_finish.file != exploc_caret.file)
    return nullptr;
  if (reversed_range_p (exploc_start, exploc_finish))
    exploc_start = exploc_finish = exploc_caret;
  // A line of 0 means no line is known, so no region is made.
  if (exploc_start.line == 0)
    return nullptr;

  // Line numbers are unsigned (expanded locations hold them in an int).
  json::object *region_obj = new json::object ();
  // Line numbers are written as unsigned values.
  region_obj->set_integer ("startLine", (linenum_type) exploc_start.line);
  // Columns of 0 (no column known) are left out.
  if (int start_col = sarif_start_column (exploc_start))
    region_obj->set_integer ("startColumn", start_col);
  // "endLine" is written only when it differs from "startLine" and is known.
  if (exploc_finish.line != exploc_start.line && exploc_finish.line != 0)
    region_obj->set_integer ("endLine", (linenum_type) exploc_finish.line);
  // The end column comes from the finish location and is exclusive, per sarif_end_column.
  if (int end_col = sarif_end_column (exploc_finish))
    region_obj->set_integer ("endColumn", end_col);
  return region_obj;
}

// Covers the same lines as make_region_object, without the column override, and with whole lines
// and no columns, so the snippet can hold those lines in full.
json::object *
sarif_builder::make_context_region_object (location_t loc)
{
  location_t caret_loc = get_pure_location (line_table, loc);
  if (caret_loc <= BUILTINS_LOCATION)
    return nullptr;
  location_span span = get_location_span (line_table, loc);
  expanded_location exploc_caret = expand_location (caret_loc);
  expanded_location exploc_start = expand_location (span.m_start);
  expanded_location exploc_finish = expand_location (span.m_finish);
  if (exploc_start.file != exploc_caret.file
      || exploc_finish.file != exploc_caret.file)
    return nullptr;
  if (reversed_range_p (exploc_start, exploc_finish))
    exploc_start = exploc_finish = exploc_caret;
  if (exploc_start.line == 0)
    return nullptr;

  // No columns: the context region spans whole lines.
  json::object *region_obj = new json::object ();
  region_obj->set_integer ("startLine", (linenum_type) exploc_start.line);
  if (exploc_finish.line != exploc_start.line && exploc_finish.line != 0)
    region_obj->set_integer ("endLine", (linenum_type) exploc_finish.line);
  // The snippet is left out when any line cannot be read or is not valid UTF-8.
  if (json::object *artifact_content_obj = make_snippet_object (
        exploc_start.file, (linenum_type) exploc_start.line,
        (linenum_type) exploc_finish.line))
    region_obj->set ("snippet", artifact_content_obj);
  return region_obj;
}

json::object *
sarif_builder::make_snippet_object (const char *file, linenum_type first_line,
                                    linenum_type last_line)
{
  // Counting in 64 bits keeps the loop from wrapping when LAST_LINE is the largest line number.
  file_cache &cache = get_file_cache ();
  pretty_printer pp;
  for (uint64_t line = first_line; line <= last_line; line++)
    {
      // The cache numbers lines with an int: lines past its range are
      // never read.
      if (line > INT_MAX)
        return nullptr;
      text_span text = cache.read_source_line (file, (int) line);
      // One unreadable line drops the whole snippet.
      if (!text.get_buffer ())
        return nullptr;
      pp_append_range (&pp, text.get_buffer (),
                       text.get_buffer () + text.length ());
      // Each line gets a line feed, so the snippet text ends with one.
      pp_char (&pp, '\n');
    }
  const char *text = pp_formatted_text (&pp);
  // JSON strings must be valid UTF-8, so text that is not gives no snippet.
  if (!cpp_valid_utf8_p (text, strlen (text)))
    return nullptr;
  return make_message_object (text);
}

json::object *
sarif_builder::make_fixit_region_object (const fixit_hint &hint)
{
  // The hint replaces the text from its start up to, but not including, its next location.
  expanded_location exploc_start = expand_location (hint.get_start_loc ());
  expanded_location exploc_next = expand_location (hint.get_next_loc ());
  json::object *region_obj = new json::object ();
  region_obj->set_integer ("startLine", (linenum_type) exploc_start.line);
  if (int start_col = sarif_start_column (exploc_start))
    region_obj->set_integer ("startColumn", start_col);
  // "endLine" is set only when the hint spans lines.
  if (exploc_next.line != exploc_start.line)
    region_obj->set_integer ("endLine", (linenum_type) exploc_next.line);
  // The next location already lies past the replaced text.
  if (exploc_next.file == exploc_start.file)
    if (int next_col = sarif_start_column (exploc_next))
      region_obj->set_integer ("endColumn", next_col);
  return region_obj;
}

json::object *
sarif_builder::make_fix_object (const rich_location &richloc)
{
  // One artifactChange per file, in the order in which the hints first
  // name it; hints without a file go with the primary location's file.
  const char *primary_file = nullptr;
  // Hints whose own start has no file are put with this file; when it too is unknown such hints
  // are dropped.
  if (richloc.get_loc () > BUILTINS_LOCATION)
    primary_file = expand_location (richloc.get_loc ()).file;

  // Parallel vectors: FILES[i] gets the replacements in REPLACEMENTS[i]; a linear search by
  // file-name text keeps the order of first use.
  vec<const char *> files = vec<const char *> ();
  vec<json::array *> replacements = vec<json::array *> ();
  for (unsigned i = 0; i < richloc.get_num_fixit_hints (); i++)
    {
      const fixit_hint *hint = richloc.get_fixit_hint ((int) i);
      const char *file = nullptr;
      if (hint->get_start_loc () > BUILTINS_LOCATION)
        file = expand_location (hint->get_start_loc ()).file;
      if (!file)
        file = primary_file;
      // A hint with no file at all is skipped.
      if (!file)
        continue;
      unsigned idx;
      for (idx = 0; idx < files.length (); idx++)
        if (strcmp (files[idx], file) == 0)
          break;
      // A new file gets a new replacements array, at the same index.
      if (idx == files.length ())
        {
          files.safe_push (file);
          replacements.safe_push (new json::array ());
        }
      json::object *replacement_obj = new json::object ();
      replacement_obj->set ("deletedRegion", make_fixit_region_object (*hint));
      json::object *content_obj = new json::object ();
      // The inserted text is given with its length, not as a NUL-terminated string.
      content_obj->set (
        "text", new json::string (hint->get_string (), hint->get_length ()));
      replacement_obj->set ("insertedContent", content_obj);
      replacements[idx]->append (replacement_obj);
    }

  json::array *changes_arr = new json::array ();
  // Each array in REPLACEMENTS is handed to a change object here.
  for (unsigned idx = 0; idx < files.length (); idx++)
    {
      json::object *change_obj = new json::object ();
      change_obj->set ("artifactLocation",
                       make_artifact_location_object (files[idx]));
      change_obj->set ("replacements", replacements[idx]);
      changes_arr->append (change_obj);
    }
  // Only the vectors' storage is freed; the arrays now belong to the change objects.
  files.release ();
  replacements.release ();

  // If every hint was skipped, the fix has an empty "artifactChanges" array.
  json::object *fix_obj = new json::object ();
  fix_obj->set ("artifactChanges", changes_arr);
  return fix_obj;
}

json::object *
sarif_builder::make_code_flow_object (const diagnostic_path &path)
{
  json::object *code_flow_obj = new json::object ();
  json::array *thread_flows_arr = new json::array ();
  // Thread flows appear in the order in which their threads first have an event.
  thread_flow_map thread_id_map;

  for (unsigned i = 0; i < path.event_count (); i++)
    {
      const diagnostic_event &event = path.event_at (i);
      int thread_id = event.thread_id ();
      sarif_thread_flow **slot = thread_id_map.get (thread_id);
      sarif_thread_flow *thread_flow_obj;
      if (slot)
        thread_flow_obj = *slot;
      else
        {
          char *name = nullptr;
          // A name is looked up only for a thread id within the path's thread count; other ids
          // give a flow without an id.
          if (thread_id >= 0 && (unsigned) thread_id < path.thread_count ())
            {
              label_string s
                = path.thread_at ((unsigned) thread_id).thread_name (false);
              if (s.text)
                name = s.owned ? s.text : strdup_or_die (s.text);
            }
          thread_flow_obj = new sarif_thread_flow (name);
          free (name);
          thread_flows_arr->append (thread_flow_obj);
          thread_id_map.put (thread_id, thread_flow_obj);
        }
      thread_flow_obj->add_location (
        make_thread_flow_location_object (event, (int) i));
    }
  code_flow_obj->set ("threadFlows", thread_flows_arr);
  return code_flow_obj;
}

json::object *
sarif_builder::make_thread_flow_location_object (const diagnostic_event &ev,
                                                 int path_event_idx)
{
  sarif_object *thread_flow_loc_obj = new sarif_object ();
  // The event's own properties are added before the standard members.
  ev.add_properties (thread_flow_loc_obj);
  thread_flow_loc_obj->set ("location", make_location_object (ev));
  if (json::array *kinds_arr = make_kinds_array (ev.meaning ()))
    thread_flow_loc_obj->set ("kinds", kinds_arr);
  thread_flow_loc_obj->set_integer ("nestingLevel", ev.stack_depth ());
  // SARIF counts execution order from 1, so event 0 gets 1.
  thread_flow_loc_obj->set_integer ("executionOrder", path_event_idx + 1);
  return thread_flow_loc_obj;
}

json::array *
sarif_builder::make_kinds_array (const event_meaning &meaning)
{
  // An event with no verb, noun or property has no "kinds" member.
  if (meaning.m_verb == 0 && meaning.m_noun == 0 && meaning.m_property == 0)
    return nullptr;
  json::array *kinds_arr = new json::array ();
  // Only parts whose text is known are added.
  if (const char *s = verb_text (meaning.m_verb))
    kinds_arr->append (new json::string (s));
  if (const char *s = noun_text (meaning.m_noun))
    kinds_arr->append (new json::string (s));
  if (const char *s = property_text (meaning.m_property))
    kinds_arr->append (new json::string (s));
  return kinds_arr;
}

/* The outer objects of the log.  */

void
sarif_builder::write_log (FILE *out)
{
  // Moves the notifications in and sets "executionSuccessful" before the client hooks add their
  // properties.
  m_invocation_obj->prepare_to_be_output ();
  if (m_context->client_data_hooks)
    m_context->client_data_hooks->add_invocation_properties (*m_invocation_obj);
  // Builds the run only now, after every diagnostic, since its rules, taxonomy and artifacts
  // depend on all of them.
  json::object *top = make_top_level_object (m_invocation_obj, m_results_array);
  // The log owns the invocation and the results now; the nulls keep the destructor from deleting
  // them, and make this callable only once.
  m_invocation_obj = nullptr;
  m_results_array = nullptr;
  // The log object and everything in it are freed once written.
  top->dump (out, m_formatted);
  fputc ('\n', out);
  fflush (out);
  delete top;
}

json::object *
sarif_builder::make_top_level_object (sarif_invocation *invocation,
                                      json::array *results)
{
  // The log's top level: the schema, the version "2.1.0" and a single run.
  json::object *log_obj = new json::object ();
  log_obj->set_string ("$schema", sarif_schema_uri);
  log_obj->set_string ("version", "2.1.0");
  json::array *run_arr = new json::array ();
  run_arr->append (make_run_object (invocation, results));
  log_obj->set ("runs", run_arr);
  return log_obj;
}

json::object *
sarif_builder::make_run_object (sarif_invocation *invocation,
                                json::array *results)
{
  json::object *run_obj = new json::object ();
  // The tool comes first, taking over the rules array.
  run_obj->set ("tool", make_tool_object ());

  // A taxonomy exists only when some result cited a CWE id.
  if (json::object *taxonomy_obj = make_cwe_taxonomy_object ())
    {
      json::array *taxonomies_arr = new json::array ();
      taxonomies_arr->append (taxonomy_obj);
      run_obj->set ("taxonomies", taxonomies_arr);
    }

  json::array *invocations_arr = new json::array ();
  invocations_arr->append (invocation);
  run_obj->set ("invocations", invocations_arr);

  // The flag was set while building locations and fixes, before this point.
  if (m_seen_any_relative_paths)
    {
      json::object *orig_uri_base_ids = new json::object ();
      orig_uri_base_ids->set ("PWD", make_artifact_location_object_for_pwd ());
      run_obj->set ("originalUriBaseIds", orig_uri_base_ids);
    }

  // One artifact per file name: the set holds the pointers that expansion
  // handed out, and two of them may carry the same text.
  json::array *artifacts_arr = new json::array ();
  // Compares the text of the names, so equal names held at different addresses make one artifact.
  hash_set<const char *, string_hash_traits> names_done;
  for (const char *filename : m_filenames)
    {
      // The add call returns true when the name was already present.
      if (names_done.add (filename))
        continue;
      artifacts_arr->append (make_artifact_object (filename));
    }
  run_obj->set ("artifacts", artifacts_arr);

  // The results array is handed over last.
  run_obj->set ("results", results);
  return run_obj;
}

// Collects one extension object per plug-in of the tool.
class extension_collector : public plugin_visitor
{
public:
  // Each member is set only when the plug-in gives it.
  void
  on_plugin (const plugin_info &info) override
  {
    json::object *plugin_obj = new json::object ();
    if (const char *short_name = info.short_name ())
      plugin_obj->set_string ("name", short_name);
    if (const char *full_name = info.full_name ())
      plugin_obj->set_string ("fullName", full_name);
    if (const char *version = info.version ())
      plugin_obj->set_string ("version", version);
    m_plugin_objs.safe_push (plugin_obj);
  }
  // The objects are moved into the tool's "extensions" array; only the vector's storage is freed.
  vec<json::object *> m_plugin_objs;
};

json::object *
sarif_builder::make_tool_object ()
{
  json::object *tool_obj = new json::object ();
  // Made first, since it takes over the rules array.
  tool_obj->set ("driver", make_driver_object ());
  // Extensions are listed only when the client hooks give version information and at least one
  // plug-in is found.
  if (m_context->client_data_hooks)
    if (const tool_version_info *vinfo
        = m_context->client_data_hooks->version_info ())
      {
        extension_collector collector;
        vinfo->for_each_plugin (collector);
        if (collector.m_plugin_objs.length () > 0)
          {
            json::array *extensions_arr = new json::array ();
            for (json::object *plugin_obj : collector.m_plugin_objs)
              extensions_arr->append (plugin_obj);
            tool_obj->set ("extensions", extensions_arr);
          }
        // Frees only the vector; the plug-in objects are owned by the array or, when there are
        // none, do not exist.
        collector.m_plugin_objs.release ();
      }
  return tool_obj;
}

json::object *
sarif_builder::make_driver_object ()
{
  json::object *driver_obj = new json::object ();
  // Without client hooks or version information, the driver has only a name and the rules.
  const tool_version_info *vinfo = nullptr;
  if (m_context->client_data_hooks)
    vinfo = m_context->client_data_hooks->version_info ();
  if (vinfo)
    {
      if (const char *name = vinfo->tool_name ())
        driver_obj->set_string ("name", name);
      // The made strings are freed after being set; the borrowed ones are not.
      if (char *full_name = vinfo->make_full_name ())
        {
          driver_obj->set_string ("fullName", full_name);
          free (full_name);
        }
      if (const char *version = vinfo->version_string ())
        driver_obj->set_string ("version", version);
      if (char *version_url = vinfo->make_version_url ())
        {
          driver_obj->set_string ("informationUri", version_url);
          free (version_url);
        }
    }
  // A tool component must have a name: without one from the program, the
  // program's base name stands in.
  if (!driver_obj->get ("name"))
    driver_obj->set_string ("name", program_basename && *program_basename
                                      ? program_basename
                                      : "tovra");
  // Hands the rules array over, so this may be called only once.
  driver_obj->set ("rules", m_rules_arr);
  m_rules_arr = nullptr;
  return driver_obj;
}

json::object *
sarif_builder::make_artifact_object (const char *filename)
{
  // Every artifact has a location; its contents and source language are added when known.
  json::object *artifact_obj = new json::object ();
  artifact_obj->set ("location", make_artifact_location_object (filename));
  if (json::object *artifact_content_obj
      = make_artifact_contents_object (filename))
    artifact_obj->set ("contents", artifact_content_obj);
  if (m_context->client_data_hooks)
    if (const char *source_lang
        = m_context->client_data_hooks->source_language_for (filename))
      artifact_obj->set_string ("sourceLanguage", source_lang);
  return artifact_obj;
}

json::object *
sarif_builder::make_artifact_contents_object (const char *filename)
{
  // The whole file is read through the context's file cache.
  text_span text = get_file_cache ().get_whole_file (filename);
  if (!text.get_buffer ())
    return nullptr;
  // Contents that are not valid UTF-8 are left out, since they cannot go in a JSON string.
  if (!cpp_valid_utf8_p (text.get_buffer (), text.length ()))
    return nullptr;
  json::object *artifact_content_obj = new json::object ();
  artifact_content_obj->set (
    "text", new json::string (text.get_buffer (), text.length ()));
  return artifact_content_obj;
}

json::object *
sarif_builder::make_cwe_taxonomy_object ()
{
  // Filled by make_reporting_descriptor_reference_for_cwe_id while results were built; no cited id
  // means no taxonomy.
  if (m_cwe_id_set.is_empty ())
    return nullptr;
  json::object *taxonomy_obj = new json::object ();
  taxonomy_obj->set_string ("name", "CWE");
  taxonomy_obj->set_string ("version", "4.7");
  taxonomy_obj->set_string ("organization", "MITRE");
  taxonomy_obj->set (
    "shortDescription",
    make_message_object ("The MITRE Common Weakness Enumeration"));
  json::array *taxa_arr = new json::array ();
  // One taxon per cited id, with its id as decimal text and a help URI.
  for (int cwe_id : m_cwe_id_set)
    {
      json::object *taxon_obj = new json::object ();
      char *id = make_decimal_text (cwe_id);
      taxon_obj->set_string ("id", id);
      free (id);
      char *url = get_cwe_url (cwe_id);
      taxon_obj->set_string ("helpUri", url);
      free (url);
      taxa_arr->append (taxon_obj);
    }
  taxonomy_obj->set ("taxa", taxa_arr);
  return taxonomy_obj;
}

/* The output formats.  */

class sarif_output_format : public diagnostic_output_format
{
public:
  // Groups need no set-up: the first diagnostic of a group starts its result.
  void
  on_begin_group () override
  {
  }
  void
  on_end_group () override
  {
    // Closes the group so that the next diagnostic starts a new result.
    m_builder.end_group ();
  }
  void
  on_begin_diagnostic (diagnostic_info *) override
  {
    // Unwraps the message before it is formatted and keeps the old cutoff.
    m_saved_line_cutoff = begin_unwrapped_message (m_context);
  }
  void
  on_end_diagnostic (diagnostic_info *info, diagnostic_kind entry_kind) override
  {
    // The message is taken from the printer before the wrap width is put back.
    m_builder.end_diagnostic (m_context, info, entry_kind);
    pp_set_wrap_width (m_context->printer, m_saved_line_cutoff);
  }
  void
  on_diagram (const diagram &d) override
  {
    // The diagram is attached to the current group's result.
    m_builder.emit_diagram (m_context, d);
  }

protected:
  // Only the stream and file formats are made; they differ in where the log is written.
  sarif_output_format (diagnostic_context *context, bool formatted)
      : diagnostic_output_format (context), m_builder (context, formatted),
        m_saved_line_cutoff (0)
  {
  }

  // Holds the whole log until the derived format's destructor writes it.
  sarif_builder m_builder;
  // The line cutoff to restore after each diagnostic.
  int m_saved_line_cutoff;
};

class sarif_stream_output_format : public sarif_output_format
{
public:
  sarif_stream_output_format (diagnostic_context *context, bool formatted,
                              FILE *stream)
      : sarif_output_format (context, formatted), m_stream (stream)
  {
  }
  // The log is written only when the format is destroyed.
  ~sarif_stream_output_format () override { m_builder.write_log (m_stream); }
  bool
  is_machine_readable_on_stderr () const override
  {
    // Machine-readable on standard error only when the stream is standard error.
    return m_stream == stderr;
  }

private:
  FILE *m_stream;
};

class sarif_file_output_format : public sarif_output_format
{
public:
  // The base file name is copied, or the fallback base is used when none is given.
  sarif_file_output_format (diagnostic_context *context, bool formatted,
                            const char *base_file_name)
      : sarif_output_format (context, formatted),
        m_base_file_name (strdup_or_die (
          base_file_name ? base_file_name : structured_output_fallback_base))
  {
  }
  ~sarif_file_output_format () override;
  bool
  is_machine_readable_on_stderr () const override
  {
    return false;
  }

private:
  char *m_base_file_name;
};

sarif_file_output_format::~sarif_file_output_format ()
{
  // Writes the log into BASE plus ".sarif"; the call frees the base name.
  write_structured_output_file (
    m_context, m_base_file_name, ".sarif",
    [this] (FILE *outf) { m_builder.write_log (outf); });
  // Nulled because the base name was freed by the call.
  m_base_file_name = nullptr;
}

void
prepare_context_for_sarif (diagnostic_context *context)
{
  // Turns off text-only output, then sets the SARIF handler for internal errors.
  prepare_context_for_structured_output (context);
  context->ice_handler = sarif_ice_handler;
}

} // namespace

char *
make_uri_from_file_name (const char *filename)
{
  // Each byte outside letters, digits, '-', '.', '_', '~' and '/' becomes '%' and two upper-case
  // hex digits: "a b" becomes "a%20b".
  static const char hex[] = "0123456789ABCDEF";
  size_t len = strlen (filename);
  // At most three output bytes per input byte, plus the NUL.
  char *uri = (char *) malloc_or_die (len * 3 + 1);
  char *out = uri;
  for (const unsigned char *p = (const unsigned char *) filename; *p; p++)
    {
      unsigned char c = *p;
      bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                   || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'
                   || c == '~' || c == '/';
      if (plain)
        *out++ = (char) c;
      else
        {
          *out++ = '%';
          *out++ = hex[c >> 4];
          *out++ = hex[c & 15];
        }
    }
  *out = '\0';
  return uri;
}

void
sarif_ice_handler (diagnostic_context *context)
{
  // Writes the log, which now holds the internal error.
  structured_format_ice_handler (context);
}

void
install_sarif_stderr_format (diagnostic_context *context, bool formatted)
{
  // Standard error is used as the stream.
  install_sarif_stream_format (context, stderr, formatted);
}

void
install_sarif_file_format (diagnostic_context *context,
                           const char *base_file_name, bool formatted)
{
  // Goes through make_sarif_output_format, which prepares the context.
  context->set_output_format (
    make_sarif_output_format (context, base_file_name, true, formatted));
}

void
install_sarif_stream_format (diagnostic_context *context, FILE *stream,
                             bool formatted)
{
  // Prepares the context before the format is installed.
  prepare_context_for_sarif (context);
  context->set_output_format (
    new sarif_stream_output_format (context, formatted, stream));
}

diagnostic_output_format *
make_sarif_output_format (diagnostic_context *context,
                          const char *base_file_name, bool to_file,
                          bool formatted)
{
  // Prepares the context in both cases; without a file the log goes to standard error.
  prepare_context_for_sarif (context);
  if (to_file)
    return new sarif_file_output_format (context, formatted, base_file_name);
  return new sarif_stream_output_format (context, formatted, stderr);
}
