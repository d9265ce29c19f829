/* Calls split across lines, and a function-like name used without parentheses. */
#define pair(a, b) {a; b}
#define one(x) [x]
pair(first,
     second)
after the invocation
one
(3)
one + 1
