// Themes and canvases for the diagnostics engine (see diagnostic-theme.h).
#include "tovra/diagnostic-theme.h"

#include "tovra/text-art/theme.h"
#include "tovra/text-art/types.h"
#include "utility/check.h"

text_art::theme *
make_text_art_theme (int charset)
{
  // Values 1 to 3 give a heap-allocated theme that the caller owns and must free through
  // delete_text_art_theme. A value of 0 gives null, which makes emit_diagram skip diagrams. Any
  // other value reaches tovra_unreachable.
  switch (charset)
    {
    case 0:
      return nullptr;
    case 1:
      return new text_art::ascii_theme ();
    case 2:
      return new text_art::unicode_theme ();
    case 3:
      return new text_art::emoji_theme ();
    default:
      tovra_unreachable ();
    }
}

void
delete_text_art_theme (text_art::theme *theme)
{
  delete theme;
}

int
write_canvas_to_pp (const text_art::canvas &canvas, pretty_printer *pp,
                    const char *prefix)
{
  return canvas.write_to_pp (pp, prefix);
}
