// The diagnostics engine's link to text art: making and deleting the theme
// that a context holds, and printing a diagram's canvas into a printer.
#ifndef TOVRA_DIAGNOSTIC_THEME_H
#define TOVRA_DIAGNOSTIC_THEME_H

class pretty_printer;
namespace text_art
{
class theme;
class canvas;
}

// A new theme for CHARSET: 0 none (null), 1 ASCII, 2 Unicode, 3 emoji.
text_art::theme *make_text_art_theme (int charset);
// Deletes THEME (null is fine).
void delete_text_art_theme (text_art::theme *theme);
// Writes CANVAS into PP, each row after PREFIX; gives the number of rows.
int write_canvas_to_pp (const text_art::canvas &canvas, pretty_printer *pp,
                        const char *prefix);

#endif
