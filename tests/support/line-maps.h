// Line tables for the preprocessor's tests and fuzz targets: freed with
// all the arrays the line maps allocated (the ordinary and macro maps, the
// macro maps' locations and the ad hoc table).
#ifndef TESTS_SUPPORT_LINE_MAPS_H
#define TESTS_SUPPORT_LINE_MAPS_H

#include "libprevex/include/line-map.h"

#include <cstdlib>

inline void
free_line_maps (line_map_set *maps)
{
  free (maps->ordinary_maps.maps);
  linemap_free_macro_locations (maps);
  free (maps->macro_maps.maps);
  free (maps->adhoc_table.entries);
  maps->~line_map_set ();
  free (maps);
}

#endif
