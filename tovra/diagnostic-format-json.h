// The structured output formats of the diagnostics engine: JSON (one array
// of diagnostic objects) and SARIF 2.1.0 (one log object), both built in
// memory and written once, when the format is destroyed.
#ifndef TOVRA_DIAGNOSTIC_FORMAT_JSON_H
#define TOVRA_DIAGNOSTIC_FORMAT_JSON_H

#include <cstdio>
#include <functional>

#include "tovra/diagnostic.h"
#include "tovra/json.h"

// The base name used for output files when none is known.
extern const char *const structured_output_fallback_base;

// Turns off what only text output shows (CWE, rule and option suffixes,
// printed paths) and the printer's colours and hyperlinks.
void prepare_context_for_structured_output (diagnostic_context *context);

// Called by the structured formats before a message is written into the
// context's printer: turns line wrapping (-fmessage-length) off, since the
// text goes into the machine-readable output and only the text format
// wraps.  Gives the line cutoff to put back when the message is taken.
int begin_unwrapped_message (diagnostic_context *context);

// Writes a structured log into BASE followed by SUFFIX with WRITE, through a
// temporary file that replaces an old log only once the new one is written
// whole.  A file that cannot be opened or written is reported and counted
// as an error, so the run's exit status is not zero, and an old log stays
// as it was.  BASE is freed.
void write_structured_output_file (diagnostic_context *context, char *base,
                                   const char *suffix,
                                   const std::function<void (FILE *)> &write);

// JSON.
json::object *json_from_expanded_location (diagnostic_context *context,
                                           location_t loc);
json::object *json_from_expanded_location (diagnostic_context *context,
                                           expanded_location exploc);
// COLUMN_OVERRIDE, when not 0, is the column given for range 0 apart from
// its location (rich_location::override_column): the range is then that
// column alone.
json::object *json_from_location_range (diagnostic_context *context,
                                        const location_range *range,
                                        unsigned range_idx,
                                        int column_override = 0);
json::object *json_from_fixit_hint (diagnostic_context *context,
                                    const fixit_hint *hint);
json::object *json_from_metadata (const diagnostic_metadata *metadata);

void install_json_stderr_format (diagnostic_context *context, bool formatted);
void install_json_file_format (diagnostic_context *context,
                               const char *base_file_name, bool formatted);
diagnostic_output_format *make_json_output_format (diagnostic_context *context,
                                                   const char *base_file_name,
                                                   bool to_file,
                                                   bool formatted);

// SARIF.
void install_sarif_stderr_format (diagnostic_context *context, bool formatted);
void install_sarif_file_format (diagnostic_context *context,
                                const char *base_file_name, bool formatted);
void install_sarif_stream_format (diagnostic_context *context, FILE *stream,
                                  bool formatted);
diagnostic_output_format *make_sarif_output_format (diagnostic_context *context,
                                                    const char *base_file_name,
                                                    bool to_file,
                                                    bool formatted);
void sarif_ice_handler (diagnostic_context *context);

// The internal-error handler of both structured formats: shuts the context
// down (writing the log with the internal error in it), then writes
// "Internal compiler error:" to standard error.
void structured_format_ice_handler (diagnostic_context *context);

// A URI reference for FILENAME: bytes other than unreserved characters and
// '/' are percent-encoded.  New heap text.
char *make_uri_from_file_name (const char *filename);

// Fills the context's factory hooks for the JSON and SARIF formats and the
// edit context.  Programs that may select those formats call it once
// before decoding options; a static initialiser also calls it whenever
// this file is linked in.
void register_structured_diagnostic_formats ();

#endif
