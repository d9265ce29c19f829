# textart-demo: draws a table and a ruler on the terminal to show the
# text-art themes.  Built with the suite into build/bin; not installed.
add_executable(textart-demo ${CMAKE_SOURCE_DIR}/tovra/text-art/textart-demo.cc)
target_link_libraries(textart-demo PRIVATE tovra_textart)
