# Text art: canvases, styles and styled strings, themes, tables, widgets
# and rulers.
list(APPEND TOVRA_TEXTART_SOURCES
  tovra/text-art/canvas.cc
  tovra/text-art/style.cc
  tovra/text-art/styled-string.cc
  tovra/text-art/theme.cc
  tovra/text-art/table.cc
  tovra/text-art/widget.cc
  tovra/text-art/ruler.cc)
