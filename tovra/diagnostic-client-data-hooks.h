// What a program tells the structured diagnostic formats about itself: the
// tool's name, version and information URI, the source language of each
// file, the logical location being compiled and extra properties of the
// invocation; and the SARIF objects those hooks and diagnostic metadata
// add to.  A program installs one object of its own with
// diagnostic_context::set_client_data_hooks; the SARIF log reads it.
#ifndef TOVRA_DIAGNOSTIC_CLIENT_DATA_HOOKS_H
#define TOVRA_DIAGNOSTIC_CLIENT_DATA_HOOKS_H

#include "tovra/json.h"

// A member "properties" bag of a SARIF object.
class sarif_property_bag : public json::object
{
};

// A SARIF object that may carry a property bag.
class sarif_object : public json::object
{
public:
  // The object's "properties" member, made empty (replacing any member of
  // that name that is no object) when it has none.
  sarif_property_bag &get_properties ();
};

// A result of the log: one diagnostic and the later diagnostics of its
// group.  The diagnostic's metadata may add members to it
// (diagnostic_metadata::add_result_properties).
class sarif_result : public sarif_object
{
public:
  sarif_result ();
  // Appends LOCATION_OBJ to the member "relatedLocations" (made on first
  // use), giving it an "id" when it has none.
  void add_related_location (json::object *location_obj);

private:
  json::array *m_related_locations_arr;
  int m_next_related_id;
};

// What a logical location (a function, a type, ...) is.
enum logical_location_kind
{
  LOGICAL_LOCATION_UNKNOWN = 0,
  LOGICAL_LOCATION_FUNCTION = 1,
  LOGICAL_LOCATION_MEMBER = 2,
  LOGICAL_LOCATION_MODULE = 3,
  LOGICAL_LOCATION_NAMESPACE = 4,
  LOGICAL_LOCATION_TYPE = 5,
  LOGICAL_LOCATION_RETURN_TYPE = 6,
  LOGICAL_LOCATION_PARAMETER = 7,
  LOGICAL_LOCATION_VARIABLE = 8
};

// A place in the program's own terms; each text may be null.
class logical_location
{
public:
  virtual ~logical_location () {}
  virtual const char *short_name () const = 0;
  virtual const char *name_with_scope () const = 0;
  virtual const char *internal_name () const = 0;
  virtual logical_location_kind kind () const = 0;
};

// One plug-in of the tool; each text may be null.
class plugin_info
{
public:
  virtual const char *short_name () const = 0;
  virtual const char *full_name () const = 0;
  virtual const char *version () const = 0;
};

class plugin_visitor
{
public:
  virtual void on_plugin (const plugin_info &info) = 0;
};

// The tool's name and version.  The texts of make_full_name and
// make_version_url are new heap memory that the caller frees; any result
// may be null.
class tool_version_info
{
public:
  virtual ~tool_version_info () {}
  virtual const char *tool_name () const = 0;
  virtual char *make_full_name () const = 0;
  virtual const char *version_string () const = 0;
  virtual char *make_version_url () const = 0;
  virtual void for_each_plugin (plugin_visitor &visitor) const = 0;
};

// The program's data for structured output; owned by the diagnostic
// context that holds it.
class diagnostic_client_data_hooks
{
public:
  virtual ~diagnostic_client_data_hooks () {}
  // The tool's version information, or null.
  virtual const tool_version_info *version_info () const = 0;
  // The logical location the program is working on, or null.
  virtual const logical_location *current_logical_location () const = 0;
  // The source language of FILENAME ("c", "cplusplus", ...), or null.
  virtual const char *source_language_for (const char *filename) const = 0;
  // May add members to the invocation object of the log.
  virtual void add_invocation_properties (sarif_object &invocation) const = 0;
};

#endif
