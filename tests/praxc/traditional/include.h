/* Defines FROM_HEADER for the including file and adds one text line. */
#define FROM_HEADER yes
header text
