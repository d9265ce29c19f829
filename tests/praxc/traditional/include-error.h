/*
 * A header whose #error directive comes before a line of text.
 */
#error stop here
int inside;
