// Dependency output of the preprocessor library: the record of the files a
// compilation depends on, written at the end of a run as make rules or as a
// JSON module-dependency document, and saved into precompiled headers.
#ifndef LIBPREVEX_MKDEPS_H
#define LIBPREVEX_MKDEPS_H

#include <cstdint>
#include <cstdio>

struct cpp_instance;
struct cpp_settings;

// A growable array of heap strings: 16 entries when first needed, doubled
// whenever it is full.
struct deps_name_list
{
  char **names;
  uint32_t count;
  uint32_t capacity;
};

// One element of the vpath list, kept with its length.
struct deps_vpath
{
  char *text;
  uint64_t length;
};

struct deps_vpath_list
{
  deps_vpath *elements;
  uint32_t count;
  uint32_t capacity;
};

// Everything the dependency writers need, collected while files are
// stacked.  Zero-filled when made; every string is owned by the record.
struct deps_record
{
  deps_name_list targets;
  deps_name_list deps;
  char *primary_output;   // JSON output only; may be null
  deps_name_list outputs; // further outputs (JSON output only)
  deps_vpath_list vpaths;
  deps_name_list imports; // modules this unit imports
  char *module_name;      // module this unit provides, or null
  char *cmi_name;         // its compiled-interface file, or null
  bool is_header_unit;
  bool is_exported;
  // The targets before this index were given ready for make and are
  // written as they are; the ones from here on are quoted when written.
  uint32_t quote_lwm;
  // The instance whose diagnostic hook hears about refused names; null
  // when refusals go unreported.
  cpp_instance *reporter;
};

deps_record *deps_create ();
void deps_free (deps_record *record);

// Names refused by RECORD (those holding a line break, which make cannot
// express) are reported as warnings through INSTANCE's diagnostic hook.
void deps_report_to (deps_record *record, cpp_instance *instance);

// Adds a target of the rules; with QUOTE 0 the name is written as given,
// otherwise it is quoted for make when written.
void deps_add_target (deps_record *record, const char *name, int quote);
// Without any target yet, makes one from the main file's name: "-" for an
// empty name, else its base name with the extension replaced by ".o".
void deps_add_default_target (deps_record *record, const char *main_file);
// An output of the JSON document; a new primary output moves the previous
// one to the further outputs.
void deps_add_output (deps_record *record, const char *name, int primary);
// A dependency; NAME must not be empty.
void deps_add_dep (deps_record *record, const char *name);
// Adds the elements of a colon-separated list of directories whose prefix
// is taken off every target, output and dependency name.
void deps_add_vpath (deps_record *record, const char *text);
// The module this unit provides and its compiled-interface file (CMI_NAME
// may be null).  Set at most once.
void deps_add_module_target (deps_record *record, const char *module_name,
                             const char *cmi_name, bool is_header_unit,
                             bool is_exported);
// A module this unit imports.
void deps_add_module_dep (deps_record *record, const char *module_name);

// Writes the make rules of RECORD (null is an empty record).  SETTINGS
// supplies deps_json_format, deps_modules and deps_phony_targets.  Lines are
// wrapped before a word that would pass COLUMN_LIMIT (0: never; limits
// below 34 act as 34).
void write_make_dependencies (const deps_record *record,
                              const cpp_settings *settings, FILE *stream,
                              unsigned column_limit);
// Writes RECORD as a JSON module-dependency document ("p1689r5").
void write_module_json (const deps_record *record, FILE *stream);

// Saves the dependencies of RECORD into STREAM; 0, or -1 when a write fails.
int deps_save (const deps_record *record, FILE *stream);
// Reads dependencies saved by deps_save from STREAM and adds those that
// differ from SELF (none at all when SELF is null).  0, or -1 when the data
// is short or malformed.
int deps_restore (deps_record *record, FILE *stream, const char *self);

#endif
