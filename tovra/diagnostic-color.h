// Colours of diagnostics: the table of named SGR sequences, its override
// through TOVRA_COLORS, and the rules (never, always, automatic for a
// suitable terminal on standard error) that decide whether colour is used.
#ifndef TOVRA_DIAGNOSTIC_COLOR_H
#define TOVRA_DIAGNOSTIC_COLOR_H

#include <cstddef>

// Rules for colour and for hyperlinks.  The configure operations of the
// diagnostic context take a negative rule to mean COLORIZE_AUTO.
enum diagnostic_color_rule
{
  COLORIZE_NEVER = 0,
  COLORIZE_ALWAYS = 1,
  COLORIZE_AUTO = 2
};

// One row of the colour table.  START is the SGR text that switches the
// colour on; OWNED says it was allocated from TOVRA_COLORS and is freed
// when replaced.
struct color_cap
{
  const char *name;
  char *start;
  unsigned char name_len;
  unsigned char owned;
};

enum
{
  COLOR_TABLE_ROWS = 17
};

// The 17 named colours, followed by an empty row.
extern color_cap color_table[COLOR_TABLE_ROWS + 1];

// The text that switches every colour off.
#define SGR_COLOR_STOP "\33[m\33[K"

// Whether to colour under RULE; reads TOVRA_COLORS when colour is
// possible.  An unknown rule fails an internal check.
bool colorize_init (int rule);

// Apply TOVRA_COLORS to the table.  False only when the variable is set
// to the empty text (no colour at all).
bool parse_colors_env ();

// Put back the built-in start texts, freeing the ones read from the
// environment.
void color_table_reset_defaults ();

// The start text of the colour NAME (LEN bytes, which must match a row
// exactly) when SHOW_COLOR is set; the empty text otherwise.
const char *color_start (bool show_color, const char *name, size_t len);
const char *color_start (bool show_color, const char *name);

// SGR_COLOR_STOP when SHOW_COLOR is set, else the empty text.
const char *color_stop (bool show_color);

// The colour name of a diagnostic kind (its numeric value), or null for
// kinds printed without colour.  A kind outside the 16 kinds fails an
// internal check.
const char *kind_color_name (int kind);

#endif
