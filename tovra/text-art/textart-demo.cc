// textart-demo: draws a small table and a ruler on standard output, so
// that the look of the text-art themes can be seen on a real terminal.
// Usage: textart-demo [--ascii|--unicode|--emoji] [--color|--no-color]
// Status 0, 1 when the drawing could not be written, 2 on a usage error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "tovra/text-art/ruler.h"
#include "tovra/text-art/table.h"
#include "tovra/text-art/theme.h"
#include "tovra/text-art/types.h"

using namespace text_art;

static void
print_canvas (const canvas &c, bool color)
{
  pretty_printer pp;
  pp.show_color = color;
  pp.url_format = color ? URL_FORMAT_ST : URL_FORMAT_NONE;
  c.write_to_pp (&pp, "  ");
  fputs (pp_formatted_text (&pp), stdout);
}

int
main (int argc, char **argv)
{
  std::unique_ptr<theme> t (new unicode_theme);
  bool color = isatty (STDOUT_FILENO);
  for (int i = 1; i < argc; i++)
    {
      if (strcmp (argv[i], "--ascii") == 0)
        t.reset (new ascii_theme);
      else if (strcmp (argv[i], "--unicode") == 0)
        t.reset (new unicode_theme);
      else if (strcmp (argv[i], "--emoji") == 0)
        t.reset (new emoji_theme);
      else if (strcmp (argv[i], "--color") == 0)
        color = true;
      else if (strcmp (argv[i], "--no-color") == 0)
        color = false;
      else
        {
          fprintf (stderr,
                   "usage: %s [--ascii|--unicode|--emoji] "
                   "[--color|--no-color]\n",
                   argv[0]);
          return 2;
        }
    }

  style_manager sm;

  // A table with a spanning title, a row of headers and a hole.
  table tab (size (3, 4));
  tab.set_cell_span (
    rect (coord (0, 0), size (3, 1)),
    cell_content (styled_string (sm, "\33[01mText art\33[m: a table")));
  const char *headers[] = {"style", "SGR", "sample"};
  for (int x = 0; x < 3; x++)
    tab.set_cell_at (coord (x, 1),
                     cell_content (styled_string (sm, headers[x])));
  tab.set_cell_at (coord (0, 2), cell_content (styled_string (sm, "red")));
  tab.set_cell_at (coord (1, 2), cell_content (styled_string (sm, "31")));
  tab.set_cell_at (coord (2, 2),
                   cell_content (styled_string (sm, "\33[31mwarning\33[m")));
  tab.set_cell_at (coord (0, 3), cell_content (styled_string (sm, "link")));
  styled_string link (sm, "example.com");
  link.set_url (sm, "https://example.com/");
  tab.set_cell_at (coord (2, 3), cell_content (std::move (link)),
                   h_align::left);
  print_canvas (tab.make_canvas (*t, sm), color);
  fputs ("\n", stdout);

  // A ruler over the bytes of a string, with labels on both sides.
  style green, blue;
  green.m_fg_color = style::color (style::named_color::GREEN);
  blue.m_fg_color = style::color (style::named_color::BLUE);
  style::id_t g = sm.get_or_create_id (green);
  style::id_t b = sm.get_or_create_id (blue);
  canvas text_row (size (16, 1), sm);
  text_row.paint_text (coord (0, 0), styled_string (sm, "hello world!\\0"));

  ruler above (label_side::above);
  above.attach_label (int_range (0, 5), styled_string (sm, "word"), g);
  above.attach_label (int_range (6, 11), styled_string (sm, "word"), g);
  ruler below (label_side::below);
  below.attach_label (int_range (0, 12), styled_string (sm, "12 characters"),
                      b);
  below.attach_label (int_range (11, 14), styled_string (sm, "terminator"), b,
                      label_frame::boxed);

  size a = above.get_size ();
  size bl = below.get_size ();
  int w = std::max (std::max (a.w, bl.w), 16);
  canvas c (size (w, a.h + 1 + bl.h), sm);
  above.paint_to_canvas (c, coord (0, 0), *t);
  c.paint_text (coord (0, a.h), styled_string (sm, "hello world!\\0"));
  below.paint_to_canvas (c, coord (0, a.h + 1), *t);
  print_canvas (c, color);

  // A drawing that could not be written (a full disk, a closed standard
  // output) is a failure, reported as praxc reports it.
  if (fflush (stdout) != 0 || ferror (stdout))
    {
      const char *name = argc > 0 ? argv[0] : "textart-demo";
      const char *slash = strrchr (name, '/');
      fprintf (stderr, "%s: error: cannot write the standard output\n",
               slash ? slash + 1 : name);
      return 1;
    }
  return 0;
}
